#!/usr/bin/env bash
# Installs what is missing, builds the program (only what it needs, and only what changed) and starts the
# aquarium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh glimmerdeep
export GDK_BACKEND=x11
exec build/host/src/main/glimmerdeep
