#!/usr/bin/env bash
# Regenerates the bot's recordings in data/recordings: a scripted player plays every race level of
# side 1 (race-a-*.json) six times through the game's record mode, two takes at each of the quick,
# average and slow paces, then every recording is replayed by the bot and must solve its level. The
# same seed gives the same recordings.
# Usage: tools/record-levels.sh [build-dir] [extra candytubes-record record options]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake --build "$build" --target candytubes-record
tool="$build/apps/candytubes-record/candytubes-record"
"$tool" record --levels "$root/data/levels" --out "$root/data/recordings" --takes 6 --paces quick average slow --seed 2026 "$@"
"$tool" verify --levels "$root/data/levels" --recordings "$root/data/recordings" --min-per-race-level 6 --require-mistakes
