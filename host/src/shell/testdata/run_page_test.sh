#!/bin/sh
# Runs one test page in the shell under an X server of its own (no window manager):
#   run_page_test.sh <shell_page_host> <folder> <page.html> [<page folder>]
# With a page folder (the built page), its files are served beside the test pages.
set -u
host=$1
folder=$2
page=$3
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
if [ $# -ge 4 ]; then
  mkdir "$work/site"
  cp -R "$folder/." "$4/." "$work/site/" || exit 1
  folder=$work/site
fi

# -displayfd picks a free display number and writes it once the server is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

export DISPLAY=":$(head -n1 "$work/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=1
export HOME="$work" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work"
timeout 120 "$host" "$folder" "$page"
