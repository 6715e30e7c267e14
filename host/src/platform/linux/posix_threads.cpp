#include "platform/threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "platform/os_error.h"

namespace platform {
namespace {

struct ThreadStart {
  std::string name;  // empty: the creator's name is kept
  std::function<void()> body;
};

void* thread_main(void* start_ptr) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(start_ptr));
  // Named from inside, so that the name is in place before the body runs.
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

// A stack mapped for one thread, with a guard page below it. The thread gets a stack of its own rather
// than one of the C library's, which hands a new thread the larger stack of one that has ended when it
// has one (it keeps them for reuse): the thread would not have the size asked for.
struct Stack {
  void* mapping = nullptr;
  size_t mapped = 0;
};

void unmap(const Stack& stack) {
  if (stack.mapping != nullptr) munmap(stack.mapping, stack.mapped);
}

// A thread running `body`, joinable or detached, on a stack of its own; the error number when it cannot
// be made.
int create_thread(size_t stack_bytes, bool detached, std::string name, std::function<void()> body, pthread_t* thread,
                  Stack* stack) {
  // What the C library answers a stack too small for a thread.
  if (stack_bytes < static_cast<size_t>(PTHREAD_STACK_MIN)) return EINVAL;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t usable = (stack_bytes + page - 1) / page * page;
  void* mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return errno;
  *stack = Stack{mapping, usable + page};
  if (mprotect(mapping, page, PROT_NONE) != 0) {
    const int error = errno;
    unmap(*stack);
    return error;
  }
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstack(&attr, static_cast<char*>(mapping) + page, usable);
    if (rc == 0 && detached) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc == 0) {
      auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
      rc = pthread_create(thread, &attr, thread_main, start.get());
      if (rc == 0) (void)start.release();  // the thread owns it now
    }
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) unmap(*stack);
  return rc;
}

}  // namespace

Status run_on_thread(size_t stack_bytes, const char* name, std::function<void()> body) {
  pthread_t thread{};
  Stack stack;
  if (const int rc = create_thread(stack_bytes, false, name, std::move(body), &thread, &stack); rc != 0)
    return Status::Error(os_error_text(rc));
  pthread_join(thread, nullptr);
  unmap(stack);
  return Status::Ok();
}

Status start_detached_thread(size_t stack_bytes, std::function<void()> body) {
  pthread_t thread{};
  Stack stack;  // kept for as long as the process lives
  if (const int rc = create_thread(stack_bytes, true, {}, std::move(body), &thread, &stack); rc != 0)
    return Status::Error(os_error_text(rc));
  return Status::Ok();
}

}  // namespace platform
