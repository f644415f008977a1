#!/usr/bin/env bash
# Builds the test executables that run threads with ThreadSanitizer and runs them.
# Kept to those targets so that CI stays quick on a 2-core machine.
#   tools/tsan.sh          build in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}
# Test executables that run threads (add yours here).
TARGETS=(test_core test_ads_threads test_ads_sdk test_services ct_app_tests test_rooms test_rooms_ops test_assists)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCT_WERROR=ON \
      -DCT_SANITIZE_THREAD=ON -DCT_BUILD_BENCH=OFF -DCT_BUILD_FRONTEND=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export CT_SOURCE_DIR=$PWD CT_BINARY_DIR=$PWD/$BUILD_DIR
for t in "${TARGETS[@]}"; do
  exe=$(find "$BUILD_DIR" -type f -name "$t" -perm -u+x | head -n 1)
  echo "=== ThreadSanitizer: $t ==="
  (cd "$(dirname "$exe")" && "./$t" --gtest_brief=1)
done
