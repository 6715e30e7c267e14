#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test suite:
# the host's CTest suite (unit and real-window tests under Xvfb), the page's Vitest suite (unit and
# headless-chromium tests) and the extra suites in tools/suites/. Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/test-output
rm -rf "$OUT"; mkdir -p "$OUT"

bash tools/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
GLIMMERDEEP_CMAKE_ARGS="-DGLIMMERDEEP_WERROR=ON ${GLIMMERDEEP_CMAKE_ARGS:-}" bash tools/build.sh \
  || { echo "build failed"; echo "0 passed, 1 failed"; exit 1; }

# One X display for every test that needs one; tests that want a window manager start their own display.
export GDK_BACKEND=x11
# Xvfb takes a free display number and writes it to the file once it accepts connections. -noreset: an X
# server whose last client leaves resets itself, and a client that connects meanwhile can be turned away.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$OUT/display" >"$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null' EXIT
for _ in $(seq 200); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$OUT/display")

passed=0; failed=0
add() { passed=$((passed + $1)); failed=$((failed + $2)); }

# Host: CTest reports "NN% tests passed, F tests failed out of T".
(cd build/host && ctest --output-on-failure --timeout 300 -j "$(nproc)") 2>&1 | tee "$OUT/ctest.log"
line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$OUT/ctest.log" | tail -n 1)
if [ -n "$line" ]; then
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  add $((t - f)) "$f"
else
  echo "ctest printed no summary"; add 0 1
fi

# Page: Vitest with its JSON report for the counts.
(cd web && npx vitest run --reporter=default --reporter=json --outputFile.json="$OUT/vitest.json") 2>&1 | tee "$OUT/vitest.log"
if [ -f "$OUT/vitest.json" ]; then
  read -r p f < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests + (r.numRuntimeErrorTestSuites||0) + (r.numFailedTestSuites && !r.numFailedTests ? r.numFailedTestSuites : 0))' "$OUT/vitest.json")
  add "$p" "$f"
else
  echo "vitest wrote no report"; add 0 1
fi

# Extra suites (fuzzing, crash tests, ...): each prints its own last line "N passed, N failed".
for suite in tools/suites/*.sh; do
  [ -e "$suite" ] || continue
  bash "$suite" 2>&1 | tee "$OUT/$(basename "$suite" .sh).log"
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$OUT/$(basename "$suite" .sh).log" | tail -n 1)
  if [ -n "$line" ]; then
    add "$(cut -d' ' -f1 <<<"$line")" "$(cut -d' ' -f3 <<<"$line")"
  else
    echo "$suite printed no summary"; add 0 1
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
