#!/usr/bin/env bash
# Builds everything and runs every test (unit, scenario, driver and window tests).
#   tools/test.sh                      normal build in build/
#   BUILD_DIR=build-asan CT_SANITIZE=ON tools/test.sh   AddressSanitizer + UBSan build
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
CT_SANITIZE=${CT_SANITIZE:-OFF}
JOBS=${JOBS:-$(nproc)}
BENCH=ON
[ "$CT_SANITIZE" = "ON" ] && BENCH=OFF   # benchmarks mean nothing under sanitizers
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCT_WERROR=ON \
      -DCT_SANITIZE="$CT_SANITIZE" -DCT_BUILD_BENCH="$BENCH"
cmake --build "$BUILD_DIR" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
