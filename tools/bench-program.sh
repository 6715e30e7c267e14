#!/usr/bin/env bash
# On demand, not part of the test run: what the real program costs with a LARGE tank, 20 fish and 32
# decorations, at 30 and at 60 frames per second. For each rate it prints the time from start to the window
# shown, the CPU use of the host and of each of its web processes over 30 s, and their resident memory;
# then the page's own script time per frame, measured inside the page (in headless Chromium over the fake
# host, since the host offers the page no channel for figures of its own).
#   bash tools/bench-program.sh            (builds first when the program is missing)
# Environment: BENCH_DISPLAY (default :37), BENCH_SECONDS (default 30), GLIMMERDEEP_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=${GLIMMERDEEP_BIN:-$ROOT/build/host/src/main/glimmerdeep}
DISPLAY_NUM=${BENCH_DISPLAY:-:37}
SECONDS_MEASURED=${BENCH_SECONDS:-30}
[ -x "$BIN" ] || bash tools/build.sh

WORK=$(mktemp -d /tmp/glimmerdeep-bench-XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do DISPLAY=$DISPLAY_NUM xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$DISPLAY_NUM openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do DISPLAY=$DISPLAY_NUM xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

TICKS=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# CPU ticks of a process's software GL raster threads (Mesa's llvmpipe), which draw the page's WebGL.
gl_ticks() {
  for t in /proc/$1/task/*; do
    if [[ $(cat "$t/comm" 2>/dev/null) == llvmpipe-* ]]; then awk '{print $14 + $15}' "$t/stat" 2>/dev/null || true; fi
  done | awk '{s += $1} END {print s + 0}'
}
rss_mb() { awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
descendants() { for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

echo "machine: $(nproc) cores, $(awk -F: '/model name/ {print $2; exit}' /proc/cpuinfo | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo); WebKitGTK under Xvfb with openbox, software GL"
for fps in 30 60; do
  home=$WORK/home-$fps
  mkdir -p "$home"/{data/com.glimmerdeep.app,config,cache,runtime,home}
  chmod 700 "$home/runtime"
  node tools/bench-program/make-save.mjs "$fps" "$home/data/com.glimmerdeep.app/save.json"

  start=$(now_ms)
  env DISPLAY="$DISPLAY_NUM" GDK_BACKEND=x11 HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" "$BIN" >/dev/null 2>"$home/stderr.txt" &
  host=$!
  PIDS+=($host)
  shown=""
  for _ in $(seq 600); do
    for w in $(DISPLAY=$DISPLAY_NUM xdotool search --name '^Glimmerdeep$' 2>/dev/null); do
      DISPLAY=$DISPLAY_NUM xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && shown=$(now_ms)
    done
    [ -n "$shown" ] && break
    sleep 0.05
  done
  [ -n "$shown" ] || { echo "$fps fps: the window was never shown"; cat "$home/stderr.txt"; exit 1; }

  sleep 5  # past start-up: the figures are those of the running tank
  procs=("$host" $(descendants "$host"))
  declare -A before=()
  declare -A before_gl=()
  for p in "${procs[@]}"; do before[$p]=$(cpu_ticks "$p"); before_gl[$p]=$(gl_ticks "$p"); done
  sleep "$SECONDS_MEASURED"
  echo "$fps fps: window shown $((shown - start)) ms after start; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for p in "${procs[@]}"; do
    used=$(( $(cpu_ticks "$p") - ${before[$p]} ))
    gl=$(( $(gl_ticks "$p") - ${before_gl[$p]} ))
    printf '  %-22s CPU %5.1f%% of one core over %ss (software GL threads %4.1f%%), resident %s MB\n' \
      "$(cat /proc/$p/comm 2>/dev/null || echo gone)" "$(echo "100 * $used / ($TICKS * $SECONDS_MEASURED)" | bc -l)" \
      "$SECONDS_MEASURED" "$(echo "100 * $gl / ($TICKS * $SECONDS_MEASURED)" | bc -l)" "$(rss_mb "$p")"
  done
  unset before before_gl
  kill "$host"; wait "$host" 2>/dev/null || true
  echo "  $(node tools/bench-program/page-frame-time.mjs "$home/data/com.glimmerdeep.app/save.json" 10)"
done
