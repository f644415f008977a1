#!/usr/bin/env bash
# Window speed under Xvfb with SDL's software renderer:
#   1. every shipped level on the board screen with a candy lifted and the confetti on, at 540x960,
#      960x540 and 1080x1920 (median and p99 of the main thread's frame, worst level of each);
#   2. the offline game screen with its assists and the timed mode on the largest levels (999: 21
#      tubes, 1000), at the three sizes and at 21:9 and 9:21 (ct_level_bench --game, one process a size);
#   3. a typical screen of sprites and widgets (ct_frontend_bench);
#   4. process start to the first frame on screen, watched from another X client (ct_first_frame);
#   5. the race against the bot, the two-player race (a second game as the opponent, on a room
#      server in the benchmark), the level-complete panel's count, the menu's popups opening
#      (ct_screens_bench) and the level selection scrolling (ct_menu_bench) at the same three sizes,
#      one process per screen and size so each peak memory figure is that screen's own.
#   bench/frontend/run.sh [BUILD_DIR] [-- level benchmark arguments, e.g. --frames 600 --per-level]
set -euo pipefail
build=${1:-build}
[[ $# -gt 0 ]] && shift
[[ ${1:-} == -- ]] && shift
dir="$build/bench/frontend"
levels="$(cd "$(dirname "$0")/../.." && pwd)/data/levels"
for bin in ct_level_bench ct_frontend_bench ct_first_frame ct_screens_bench ct_menu_bench; do
  if [[ ! -x $dir/$bin ]]; then
    echo "no $dir/$bin: build the $bin target first" >&2
    exit 1
  fi
done
game="$build/apps/candytubes/candytubes"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2
  exit 1
fi
export CT_SOFTWARE_RENDERER=1
screen="-screen 0 2560x2560x24"  # room for the 1080x2520 and 2560x1080 windows
echo "== every level, candy lifted, confetti on"
xvfb-run -a -s "$screen" "$dir/ct_level_bench" --confetti "$@"
echo "== the offline game screen: a move, a hint, an undo every second, the extra tube, the timer"
for size in 540x960 960x540 1080x1920 2560x1080 1080x2520; do
  xvfb-run -a -s "$screen" "$dir/ct_level_bench" --game --confetti --frames 600 --size "$size" \
    --level "$levels/level-999.json" --level "$levels/level-1000.json"
done
echo "== a typical screen of sprites and widgets (540x960)"
xvfb-run -a -s "$screen" "$dir/ct_frontend_bench" --confetti
if [[ -x $game ]]; then
  echo "== process start to first frame (candytubes, 540x960)"
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  xvfb-run -a -s "$screen" "$dir/ct_first_frame" --runs 7 -- "$game" --data-dir "$data" 2>/dev/null
fi
echo "== screens: median, p99 and worst frame, peak memory"
for size in 540x960 960x540 1080x1920; do
  for s in race race2 panel popup; do
    xvfb-run -a -s "$screen" "$dir/ct_screens_bench" --screen "$s" --size "$size" 2>/dev/null
  done
  xvfb-run -a -s "$screen" "$dir/ct_menu_bench" --size "$size" 2>/dev/null
  # A player far in: every cell a number, and the list travelling on through rows not shown yet.
  xvfb-run -a -s "$screen" "$dir/ct_menu_bench" --size "$size" --unlocked 1000 --down 2>/dev/null
done
