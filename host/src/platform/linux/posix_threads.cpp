#include "platform/threads.h"

#include <pthread.h>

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

// A thread running `body`, joinable or detached; the error number when it cannot be made.
int create_thread(size_t stack_bytes, bool detached, std::string name, std::function<void()> body, pthread_t* thread) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc == 0 && detached) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (rc == 0) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
    rc = pthread_create(thread, &attr, thread_main, start.get());
    if (rc == 0) (void)start.release();  // the thread owns it now
  }
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

Status run_on_thread(size_t stack_bytes, const char* name, std::function<void()> body) {
  pthread_t thread{};
  if (const int rc = create_thread(stack_bytes, false, name, std::move(body), &thread); rc != 0)
    return Status::Error(os_error_text(rc));
  pthread_join(thread, nullptr);
  return Status::Ok();
}

Status start_detached_thread(size_t stack_bytes, std::function<void()> body) {
  pthread_t thread{};
  if (const int rc = create_thread(stack_bytes, true, {}, std::move(body), &thread); rc != 0)
    return Status::Error(os_error_text(rc));
  return Status::Ok();
}

}  // namespace platform
