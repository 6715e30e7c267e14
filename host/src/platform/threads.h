#pragma once
// Threads with a stack of a stated size, each its own. The C++ library's threads take the C library's
// default, which follows the process's stack limit (often 8 MiB, sometimes far more or less); a thread
// that is known to need a given depth, or that lives all along and should hold no more, says so here.

#include <cstddef>
#include <functional>

#include "platform/result.h"

namespace platform {

// Runs `body` on a new thread of its own with a stack of `stack_bytes`, named `name` (as the system's
// tools show it, at most 15 bytes), and waits until it has ended. A thread that cannot be made: the
// system's text, and `body` does not run.
Status run_on_thread(size_t stack_bytes, const char* name, std::function<void()> body);

// Starts `body` on a new detached thread with a stack of `stack_bytes`, unnamed, and returns at once;
// the thread is never joined. For a thread that lives as long as the process: its stack is never given
// back. A thread that cannot be made: the system's text.
Status start_detached_thread(size_t stack_bytes, std::function<void()> body);

}  // namespace platform
