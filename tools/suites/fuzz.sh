#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz
# and runs each for a bounded time (GLIMMERDEEP_FUZZ_SECONDS, default 45) from a fresh corpus of seeds.
# A fuzzer passes when it ends without a crash or a sanitizer report. Last line: "N passed, N failed",
# one count per fuzzer.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$ROOT/build/fuzz
SECONDS_EACH=${GLIMMERDEEP_FUZZ_SECONDS:-45}
FUZZERS=(is_valid_save_fuzz layout_request_fuzz)
DICT=$ROOT/tools/suites/json.dict
SANITIZE="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"

summary() { echo "$1 passed, $2 failed"; exit $(($2 > 0)); }

if ! cmake -S host -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
    -DGLIMMERDEEP_FUZZ=ON -DGLIMMERDEEP_BENCH=OFF >"$BUILD.configure.log" 2>&1; then
  cat "$BUILD.configure.log"; echo "fuzz: configuring failed"; summary 0 ${#FUZZERS[@]}
fi
if ! cmake --build "$BUILD" --target "${FUZZERS[@]}"; then
  echo "fuzz: building failed"; summary 0 ${#FUZZERS[@]}
fi

seed() {  # seed <folder> <name> <text>
  printf '%s' "$3" >"$1/$2"
}

passed=0; failed=0
for fuzzer in "${FUZZERS[@]}"; do
  corpus=$BUILD/corpus/$fuzzer
  rm -rf "$corpus"; mkdir -p "$corpus"
  seed "$corpus" object '{"version":1,"coins":12.5,"fish":[{"id":"a","x":1e2}],"settings":{"language":"en"}}'
  seed "$corpus" nested '{"version":null,"a":[[[{"b":[]}]]]}'
  seed "$corpus" layout '{"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true}'
  seed "$corpus" layout_full '{"width":310,"height":125,"pixelScale":4,"menu":true,"alwaysOnTop":false,"lockWindowPosition":true,"windowPosition":{"x":-20,"y":40,"monitor":"DP-1"}}'
  seed "$corpus" layout_array '[230,100,3,true,false,false,[10,20,"HDMI-1"]]'
  seed "$corpus" layout_wide '{"width":18446744073709551616,"height":-9223372036854775809,"pixelScale":1e20,"menu":[[[[]]]]}'
  echo "== $fuzzer: ${SECONDS_EACH}s"
  if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      "$BUILD/fuzzers/$fuzzer" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -dict="$DICT" -artifact_prefix="$BUILD/$fuzzer-" -print_final_stats=1 "$corpus" \
      >"$BUILD/$fuzzer.log" 2>&1; then
    tail -n 12 "$BUILD/$fuzzer.log"
    echo "== $fuzzer: passed"; passed=$((passed + 1))
  else
    tail -n 60 "$BUILD/$fuzzer.log"
    echo "== $fuzzer: FAILED (inputs kept as $BUILD/$fuzzer-*)"; failed=$((failed + 1))
  fi
done
summary "$passed" "$failed"
