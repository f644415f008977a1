#!/usr/bin/env bash
# Regenerates the shipped levels in data/levels from the fixed seed, then verifies them.
# The same seed gives byte-identical files on every machine; takes about half an hour with 7 jobs
# (most of it proving the first 100 optimal and solving the large deals after them).
# Usage: tools/generate-levels.sh [build-dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seed=2026
cmake --build "$build" --target candytubes-levels
tool="$build/apps/candytubes-levels/candytubes-levels"
"$tool" generate --seed "$seed" --out "$root/data/levels" --count 1000 --race 6 --jobs "${JOBS:-4}"
"$tool" verify "$root/data/levels"
