#!/usr/bin/env bash
# On demand, not part of the test run: what the real program costs with a LARGE tank, 20 fish and 32
# decorations, beside a floor, at 30 and at 60 frames per second. The floor (glimmerdeep_bench_floor) is a
# bare window of the same shell and size whose page only draws with WebGL, at the same rate, an opaque quad
# over a canvas of the tank's size and one moving quad of a sprite's size per fish and decoration: what any
# page that shows this tank must cost. Both run one after the other under the same Xvfb and openbox, in
# several rounds, floor and tank taking turns to go first. For every run it prints the CPU use of the whole
# process tree over BENCH_SECONDS after a 5 s settle (host, web and network processes, and the share of the
# web process's software GL threads) and the tree's memory: the kernel's PSS summed over the tree, and the
# tree's own PSS, which counts the pages the tree shares with other programs whole (tree-memory.py), so that
# it does not move with what else runs on the machine. Then, per rate, the medians and the ratio
# tank / floor of each round with its median. Last, the page's own script time per frame,
# measured inside the page (in headless Chromium over the fake host, since the host offers the page no
# channel for figures of its own).
#   bash tools/bench-program.sh            (builds first when a program is missing)
# Environment: BENCH_SECONDS (default 20), BENCH_ROUNDS (default 3),
# GLIMMERDEEP_BIN, GLIMMERDEEP_FLOOR_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=${GLIMMERDEEP_BIN:-$ROOT/build/host/src/main/glimmerdeep}
FLOOR_BIN=${GLIMMERDEEP_FLOOR_BIN:-$ROOT/build/host/src/shell/glimmerdeep_bench_floor}
SECONDS_MEASURED=${BENCH_SECONDS:-20}
ROUNDS=${BENCH_ROUNDS:-3}
[ -x "$BIN" ] && [ -x "$FLOOR_BIN" ] || bash tools/build.sh

source tools/bench-display.sh
bench_work bench
bench_display 1920x1080

TICKS=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# CPU ticks of a process's software GL raster threads (Mesa's llvmpipe), which draw the page's WebGL.
gl_ticks() {
  for t in /proc/$1/task/*; do
    if [[ $(cat "$t/comm" 2>/dev/null) == llvmpipe-* ]]; then awk '{print $14 + $15}' "$t/stat" 2>/dev/null || true; fi
  done | awk '{s += $1} END {print s + 0}'
}
descendants() { for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
percent() { echo "100 * $1 / ($TICKS * $SECONDS_MEASURED)" | bc -l; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run: starts a program, waits for its window, lets it settle, measures; sets CPU, PSS_MB and OWN_MB
# and prints the run's line.
run() {
  local label=$1 title=$2 round=$3 fps=$4
  shift 4
  local home=$WORK/run-$round-$fps-$label
  mkdir -p "$home"/{data/com.glimmerdeep.app,config,cache,runtime,home}
  chmod 700 "$home/runtime"
  cp "$WORK/save-$fps.json" "$home/data/com.glimmerdeep.app/save.json"
  local start shown=""
  start=$(now_ms)
  env GDK_BACKEND=x11 HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" "$@" >/dev/null 2>"$home/stderr.txt" &
  local host=$!
  PIDS+=($host)
  for _ in $(seq 600); do
    for w in $(xdotool search --name "^$title\$" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && shown=$(now_ms)
    done
    [ -n "$shown" ] && break
    sleep 0.05
  done
  [ -n "$shown" ] || { echo "$label at $fps fps: the window was never shown"; cat "$home/stderr.txt"; exit 1; }

  sleep 5  # past start-up: the figures are those of the running tank
  local procs=("$host" $(descendants "$host"))
  local p before=0 after=0 gl_before=0 gl_after=0
  declare -A ticks_at=()
  for p in "${procs[@]}"; do
    ticks_at[$p]=$(cpu_ticks "$p")
    before=$((before + ticks_at[$p]))
    gl_before=$((gl_before + $(gl_ticks "$p")))
  done
  sleep "$SECONDS_MEASURED"
  local parts="" pss own
  for p in "${procs[@]}"; do
    local now
    now=$(cpu_ticks "$p")
    after=$((after + now))
    gl_after=$((gl_after + $(gl_ticks "$p")))
    parts+=$(printf '%s %.1f, ' "$(sed 's/^WebKit//; s/Proces*$//' "/proc/$p/comm" 2>/dev/null || echo gone)" "$(percent "$((now - ticks_at[$p]))")")
  done
  read -r pss own < <(python3 tools/bench-program/tree-memory.py "${procs[@]}")
  CPU=$(printf '%.1f' "$(percent "$((after - before))")")
  PSS_MB=$(( (pss + 512) / 1024 ))
  OWN_MB=$(( (own + 512) / 1024 ))
  printf '  round %s, %s fps, %-5s CPU %5.1f %% of a core (%ssoftware GL threads %.1f), PSS %s MB (own %s MB), window shown after %s ms\n' \
    "$round" "$fps" "$label" "$CPU" "$parts" "$(percent "$((gl_after - gl_before))")" "$PSS_MB" "$OWN_MB" "$((shown - start))"
  kill "$host" 2>/dev/null || true
  wait "$host" 2>/dev/null || true
  # The web processes end with their host; give them a moment, then make sure.
  for _ in $(seq 50); do
    local left=0
    for p in "${procs[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  for p in "${procs[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}

echo "machine: $(nproc) cores, $(awk -F: '/model name/ {print $2; exit}' /proc/cpuinfo | sed 's/^ *//'), $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo); WebKitGTK under Xvfb with openbox, software GL"
declare -A FLOOR_ARGS=()
for fps in 30 60; do
  FLOOR_ARGS[$fps]=$(node tools/bench-program/make-save.mjs "$fps" "$WORK/save-$fps.json")
done
read -r tank_w tank_h scale fish decorations <<<"${FLOOR_ARGS[30]}"
echo "tank: $tank_w x $tank_h pixels at pixel scale $scale, $fish fish, $decorations decorations; $ROUNDS rounds of ${SECONDS_MEASURED} s per program and rate"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

declare -A RESULTS=()
for round in $(seq "$ROUNDS"); do
  for fps in 30 60; do
    read -r tank_w tank_h scale fish decorations <<<"${FLOOR_ARGS[$fps]}"
    order=(floor tank)
    (( round % 2 == 0 )) && order=(tank floor)
    for label in "${order[@]}"; do
      if [ "$label" = floor ]; then
        run floor "Glimmerdeep floor" "$round" "$fps" "$FLOOR_BIN" "$fps" "$fish" "$decorations" "$tank_w" "$tank_h" "$scale"
      else
        run tank Glimmerdeep "$round" "$fps" "$BIN"
      fi
      RESULTS[$fps-$label-cpu]+="$CPU "
      RESULTS[$fps-$label-pss]+="$PSS_MB "
      RESULTS[$fps-$label-own]+="$OWN_MB "
    done
  done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

for fps in 30 60; do
  for what in cpu pss own; do
    read -r -a floor <<<"${RESULTS[$fps-floor-$what]}"
    read -r -a tank <<<"${RESULTS[$fps-tank-$what]}"
    ratios=""
    for i in "${!floor[@]}"; do ratios+=$(printf '%.2f ' "$(echo "${tank[$i]} / ${floor[$i]}" | bc -l)"); done
    case $what in
      cpu) name="CPU" unit="% of a core" ;;
      pss) name="PSS" unit=MB ;;
      own) name="own PSS" unit=MB ;;
    esac
    printf '%s fps %s: floor median %s %s, tank median %s %s; tank / floor by round %s-> median %.2f\n' \
      "$fps" "$name" "$(echo "${floor[*]}" | median)" "$unit" \
      "$(echo "${tank[*]}" | median)" "$unit" "$ratios" "$(echo "$ratios" | median)"
  done
done

for fps in 30 60; do
  echo "$fps fps $(node tools/bench-program/page-frame-time.mjs "$WORK/save-$fps.json" 10)"
done
