#!/usr/bin/env bash
# Installs the system packages that building, running and testing Glimmerdeep need on a Debian 12 machine
# (run as root). Safe to run again: only what is missing is installed. The page's own packages are installed
# by the build (web/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libglib2.0-dev nlohmann-json3-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox xsettingsd imagemagick
  xserver-xorg-core xserver-xorg-video-dummy
  chromium
  # The web view plays the page's WAV sounds through GStreamer (wavparse, playback, pulsesink); the tests hear
  # them through a PulseAudio server of their own with a null sink, recorded with parec.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
)

# One query for all of them: it runs at every start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null | sed -n 's/ install ok installed$//p' || true)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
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

