#!/usr/bin/env bash
# Runs the frame-time benchmark in a 540x960 Xvfb screen with SDL's software renderer.
#   bench/frontend/run.sh [BUILD_DIR] [-- benchmark arguments]
set -euo pipefail
build=${1:-build}
[[ $# -gt 0 ]] && shift
[[ ${1:-} == -- ]] && shift
bin="$build/bench/frontend/ct_frontend_bench"
if [[ ! -x $bin ]]; then
  echo "no $bin: build the ct_frontend_bench target first" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
echo "== plain screen"
xvfb-run -a -s "-screen 0 540x960x24" "$bin" "$@"
echo "== with a confetti burst"
xvfb-run -a -s "-screen 0 540x960x24" "$bin" --confetti "$@"
