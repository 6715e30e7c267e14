#!/usr/bin/env bash
# Installs what is missing, builds the page and the host, and starts the aquarium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
export GDK_BACKEND=x11
exec build/host/src/main/glimmerdeep
