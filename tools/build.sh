#!/usr/bin/env bash
# Builds the host (build/host/src/main/glimmerdeep) with the page it embeds (web/dist), installing the page's
# packages first when they are missing or older than web/package-lock.json. CMake rebuilds only what changed.
#   bash tools/build.sh              everything: the program, the tests, the benchmarks
#   bash tools/build.sh glimmerdeep  only the named targets and what they need
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

# Configured when new or asked for other settings; otherwise the build re-runs CMake itself when its files change.
if [ ! -f build/host/build.ninja ] || [ -n "${GLIMMERDEEP_CMAKE_ARGS:-}" ] \
    || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$BUILD_TYPE" build/host/CMakeCache.txt; then
  cmake -S host -B build/host -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${GLIMMERDEEP_CMAKE_ARGS:-} >/dev/null
fi
cmake --build build/host --parallel "$(nproc)" ${1:+--target "$@"}
