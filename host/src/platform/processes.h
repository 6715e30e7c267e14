#pragma once
// What the kernel tells about processes: this process's own command line and working directory, another
// process's state and the time its main thread waited for a processor, and the process at the other end of a
// Unix socket's connection. Implementation: linux/linux_processes.cpp (/proc and the socket's peer credentials).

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

// The process at the other end of a connected Unix socket, as the kernel recorded it when the connection was made.
struct SocketPeer {
  pid_t pid;       // 0 when it runs in another process namespace
  bool same_user;  // it runs as this process's user
};
// None when the kernel does not say.
std::optional<SocketPeer> socket_peer(int connection);

// Whether the process is stopped, by a signal or a debugger: it still takes connections and bytes into its
// socket's queue, but answers none. False when its state cannot be read (gone, or in another process namespace,
// where the kernel gives its pid as 0).
bool is_stopped(pid_t pid);
// How long the process's main thread has waited for a processor, in all (the second field of
// /proc/<pid>/schedstat); none when the kernel does not say.
std::optional<std::chrono::nanoseconds> processor_wait(pid_t pid);

}  // namespace platform
