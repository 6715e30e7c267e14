#pragma once
// What the kernel tells about processes: this process's own command line and working directory, and another
// process's state and the time its main thread waited for a processor (the process at the other end of a connection
// is local_sockets.h's). Implementation: linux/linux_processes.cpp (/proc).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// This process's own argument list as the kernel keeps it (/proc/self/cmdline): each argument ended by a NUL.
// Empty when it cannot be read.
std::string own_command_line();
// This process's working directory; empty when it cannot be told.
std::string own_working_directory();

// Whether the process is stopped, by a signal or a debugger: it still takes connections and bytes into its
// socket's queue, but answers none. False when its state cannot be read (gone, or in another process namespace,
// where the kernel gives its pid as 0).
bool is_stopped(pid_t pid);
// How long the process's main thread has waited for a processor, in all (the second field of
// /proc/<pid>/schedstat); none when the kernel does not say.
std::optional<std::chrono::nanoseconds> processor_wait(pid_t pid);

}  // namespace platform
