#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s).
#   tools/fuzz.sh [seconds]     corpora are kept in build-fuzz/corpus/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCT_BUILD_FUZZ=ON \
  -DCT_BUILD_TESTS=OFF -DCT_BUILD_BENCH=OFF -DCT_BUILD_FRONTEND=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_level_file fuzz_driver fuzz_animator
for t in level_file driver animator; do
  mkdir -p "build-fuzz/corpus/$t"
  seeds=()
  [ "$t" = level_file ] && seeds=(data/levels)
  [ "$t" = animator ] && seeds=(data/animations)
  echo "=== fuzz_$t for ${SECONDS_EACH}s ==="
  "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len=8192 "build-fuzz/corpus/$t" "${seeds[@]}" 2>&1 | tail -3
done
