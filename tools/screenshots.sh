#!/usr/bin/env bash
# Refreshes the docs/ pictures of the menu, the store and the race at a landscape and a tall phone
# window: the real game in a real window (Xvfb, software renderer: the same pixels everywhere),
# played through the driver. Usage: tools/screenshots.sh [build-dir] [out-dir]
set -euo pipefail
build=${1:-build}
out=${2:-docs}
game="$build/apps/candytubes/candytubes"
[[ -x "$game" ]] || { echo "no $game: build first" >&2; exit 1; }
mkdir -p "$out"
data=$(mktemp -d)
# A room server of our own on a free port, so the race does not wait on another one's timeouts.
"$build/apps/candytubes-rooms/candytubes-rooms" --port 0 --bind 127.0.0.1 >"$data/rooms" 2>&1 &
rooms=$!
trap 'kill $rooms 2>/dev/null; wait $rooms 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 50); do
    port=$(grep -o "listening on port [0-9]*" "$data/rooms" | head -1 | grep -o "[0-9]*$" || true)
    [[ -n "$port" ]] && break
    sleep 0.1
done
[[ -n "$port" ]] || { cat "$data/rooms" >&2; exit 1; }
export CT_SOFTWARE_RENDERER=1

# One game per picture: its driver requests on stdin, one per line.
shoot() {
    local size=$1 scene=$2 file=$3
    shift 3
    local w=${size%x*} h=${size#*x}
    local id=0
    {
        for req in "$@" "{\"cmd\":\"screenshot\",\"file\":\"$file\"}" '{"cmd":"quit"}'; do
            id=$((id + 1))
            echo "{\"id\":$id,${req#\{}"
        done
    } | xvfb-run -a -s "-screen 0 $((w + 64))x$((h + 64))x24" \
        "$game" --driver --ads off --seed 1 --server "127.0.0.1:$port" --data-dir "$data/$size" --width "$w" --height "$h" --scene "$scene" \
        >"$data/replies" 2>"$data/log" || { cat "$data/log" >&2; exit 1; }
    grep -q '"ok":false' "$data/replies" && { cat "$data/replies" >&2; exit 1; }
    echo "$file"
}

for size in 1280x720 720x1600; do
    shoot "$size" main "$out/menu-$size.png" '{"cmd":"step","frames":90}'
    shoot "$size" main "$out/store-$size.png" '{"cmd":"step","frames":30}' \
        '{"cmd":"tap","path":"MenuCanvas/MainMenu/StoreButton"}' '{"cmd":"step","frames":60}'
    # PLAY ONLINE with nobody else around: a bot match after the room's wait.
    shoot "$size" main "$out/race-$size.png" '{"cmd":"step","frames":90}' \
        '{"cmd":"tap","path":"MenuCanvas/MainMenu/PlayOnlineButton"}' '{"cmd":"step","seconds":12}'
done
