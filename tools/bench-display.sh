# Sourced by the benchmarks: a work folder removed at the end, with every process the benchmark starts
# (added to PIDS) stopped first, and an X display of their own with openbox, since showing, focusing and
# stacking go through a window manager.
#   bench_work <name>             WORK=/tmp/glimmerdeep-<name>-XXXXXX, cleaned up on exit
#   bench_display <width>x<height>  Xvfb on a free display number (DISPLAY exported) and openbox (WM=its pid)
PIDS=()
bench_cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}

bench_work() {
  WORK=$(mktemp -d "/tmp/glimmerdeep-$1-XXXXXX")
  trap bench_cleanup EXIT
}

bench_display() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$WORK/display")"
  openbox --sm-disable >/dev/null 2>&1 &
  WM=$!
  PIDS+=($WM)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
}
