#!/usr/bin/env bash
# Installs what building, running and testing Glimmerdeep needs on a Debian 12 machine (run as root).
# Safe to run again: only what is missing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox imagemagick
  chromium
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node 20.15 or newer: Vite 8 needs 20, the asset tests use zlib.crc32 (20.15).
if ! command -v node >/dev/null || ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 15) ? 0 : 1)'; then
  echo "setup: Node.js 20.15 or newer is needed to build and test the page" >&2
  exit 1
fi

# The page's packages, exactly as package-lock.json pins them; skipped when they are already in place.
if [ ! -f web/node_modules/.package-lock.json ] || ! cmp -s web/package-lock.json web/node_modules/.glimmerdeep-lock; then
  (cd web && npm ci --no-audit --no-fund && cp package-lock.json node_modules/.glimmerdeep-lock)
fi
