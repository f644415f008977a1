#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan + UBSan and runs each for a while (default 60 s).
# Any sanitizer finding, or one input running over 25 s, stops the target: the script prints its log
# and exits with the fuzzer's status. Nothing is piped, so no status or report is lost.
#   tools/fuzz.sh [seconds]   corpora in build-fuzz/corpus/<target>, logs in build-fuzz/logs,
#                             failing inputs in build-fuzz/artifacts (FUZZ_BUILD_DIR moves all three)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
TARGETS=(level_file driver animator rooms recordings ops_http)
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCT_BUILD_FUZZ=ON \
  -DCT_BUILD_TESTS=OFF -DCT_BUILD_BENCH=OFF -DCT_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]/#/fuzz_}"
mkdir -p "$BUILD/logs" "$BUILD/artifacts"
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD/corpus/$t"
  seeds=()
  [ "$t" = level_file ] && seeds=(data/levels)
  [ "$t" = driver ] && seeds=(tests/fuzz/driver_seeds)
  [ "$t" = animator ] && seeds=(data/animations)
  [ "$t" = rooms ] && seeds=(tests/fuzz/rooms_seeds)
  [ "$t" = recordings ] && seeds=(data/recordings)
  log="$BUILD/logs/$t.log"
  echo "=== fuzz_$t for ${SECONDS_EACH}s (log: $log) ==="
  status=0
  "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout=25 \
    -artifact_prefix="$BUILD/artifacts/$t-" "$BUILD/corpus/$t" "${seeds[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    grep -v '^#[0-9]' "$log" || true  # everything but libFuzzer's progress lines
    echo "fuzz_$t FAILED with status $status; the failing input is in $BUILD/artifacts/"
    exit "$status"
  fi
  if grep -q 'runtime error:' "$log"; then  # a sanitizer that reported and went on
    grep -B2 -A20 'runtime error:' "$log"
    echo "fuzz_$t FAILED: a sanitizer finding"
    exit 1
  fi
  tail -n 2 "$log"
done
