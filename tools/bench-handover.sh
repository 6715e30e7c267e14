#!/usr/bin/env bash
# On demand, not part of the test run: what a flood of later starts does to the running instance's page. The
# shell's page host (shell_page_host, whose later-start callback shows and focuses its window and tells the page,
# as the program's does) runs a page that times its own commands back to back for 3 s, then for 8 s while
# bench-handover/flooder.py sends complete hand-overs from 8 threads as fast as they are confirmed, then 3 s more.
# Under Xvfb with openbox, since showing and focusing go through the window manager. Prints the page's figures per
# phase, the flooder's, and the CPU time that openbox used.
#   bash tools/bench-handover.sh            (builds first when the page host is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
HOST=${GLIMMERDEEP_PAGE_HOST_BIN:-$ROOT/build/host/src/shell/shell_page_host}
[ -x "$HOST" ] || bash tools/build.sh

source tools/bench-display.sh
bench_work bench-handover
bench_display 1280x800
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

mkdir -p "$WORK"/{home,cache,data,runtime}
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
"$HOST" tools/bench-handover flood.html >"$WORK/page.txt" 2>"$WORK/stderr.txt" &
PAGE=$!
PIDS+=($PAGE)
for _ in $(seq 600); do grep -q '^ready' "$WORK/page.txt" && break; sleep 0.05; done
grep -q '^ready' "$WORK/page.txt" || { echo "the page never started"; cat "$WORK/stderr.txt"; exit 1; }
SOCKET=$(find "$WORK" -name '*.sock' -type s | head -n1)
[ -n "$SOCKET" ] || { echo "no hand-over socket under $WORK"; exit 1; }

wm_ticks() { awk '{print $14 + $15}' "/proc/$WM/stat"; }
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
sleep 3
wm_before=$(wm_ticks)
python3 tools/bench-handover/flooder.py "$SOCKET" 8 8
wm_after=$(wm_ticks)
wait "$PAGE" || true
grep -v '^ready\|^PASS\|^page checks' "$WORK/page.txt" | sed 's/^/page: /'
printf 'openbox CPU during the flood: %.1f %% of a core\n' "$(echo "100 * ($wm_after - $wm_before) / ($(getconf CLK_TCK) * 8)" | bc -l)"
