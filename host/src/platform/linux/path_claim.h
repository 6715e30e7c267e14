#pragma once
// A claim of this user's on a path, whatever folder the path names at the moment and whether it names one at all: a
// listening Unix socket in the kernel's abstract namespace, which no folder holds, named by the user and a digest of
// the path. The kernel lets it go with the process, however the process ends. Any user may bind any name there, so
// whoever connects checks the holder's user.

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "platform/result.h"

namespace platform {

// The names under which this user claims `path` for `identifier`: one for the path as given (in its one normal
// spelling) and one for where its links lead, when that differs, so that two spellings of one folder meet.
std::vector<std::string> path_claim_names(const std::string& identifier, const std::string& path);

// The claim bound and listening, non-blocking; an empty descriptor when another socket holds the name.
Result<UniqueFd> take_path_claim(const std::string& name);
// A connection to the claim's holder, its sends bounded by `patience` (the holder's queue may be full); an empty
// descriptor when nothing listens under the name.
Result<UniqueFd> reach_path_claim(const std::string& name, std::chrono::milliseconds patience);

}  // namespace platform
