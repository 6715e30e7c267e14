#!/usr/bin/env bash
# Builds the page (web/dist) and the host (build/host/src/main/glimmerdeep), which embeds the page.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

(cd web && npm run --silent build)

cmake -S host -B build/host -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" ${GLIMMERDEEP_CMAKE_ARGS:-} >/dev/null
cmake --build build/host --parallel "$(nproc)"
