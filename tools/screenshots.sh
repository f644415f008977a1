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

# One game per picture, talked to through its driver: ask sends a request and leaves its reply in
# $reply (a refusal ends the script).
id=0
ask() {
    id=$((id + 1))
    echo "{\"id\":$id,${1#\{}" >&"${driver[1]}"
    IFS= read -r -t 60 reply <&"${driver[0]}" || { echo "no reply to $1" >&2; cat "$data/log" >&2; exit 1; }
    [[ $reply == *'"ok":true'* ]] || { echo "$1: $reply" >&2; exit 1; }
}
start() {
    local size=$1
    local w=${size%x*} h=${size#*x}
    coproc driver { xvfb-run -a -s "-screen 0 $((w + 64))x$((h + 64))x24" \
        "$game" --driver --ads off --seed 1 --server "127.0.0.1:$port" --data-dir "$data/$size" \
        --width "$w" --height "$h" --scene main 2>"$data/log"; }
}
finish() {
    ask "{\"cmd\":\"screenshot\",\"file\":\"$1\"}"
    echo "{\"id\":0,\"cmd\":\"quit\"}" >&"${driver[1]}"
    wait "$driver_PID" || true
    echo "$1"
}

for size in 1280x720 720x1600; do
    start "$size"
    ask '{"cmd":"step","frames":90}'
    finish "$out/menu-$size.png"

    start "$size"
    ask '{"cmd":"step","frames":30}'
    ask '{"cmd":"tap","path":"MenuCanvas/MainMenu/StoreButton"}'
    ask '{"cmd":"step","frames":60}'
    finish "$out/store-$size.png"

    # PLAY ONLINE with nobody else around: a bot match after the room's 5 s wait. The network runs
    # on wall time, so step a few frames at a time with a pause between, until the race is on.
    start "$size"
    ask '{"cmd":"step","frames":90}'
    ask '{"cmd":"tap","path":"MenuCanvas/MainMenu/PlayOnlineButton"}'
    for _ in $(seq 600); do
        ask '{"cmd":"step","frames":6}'
        [[ $reply == *'"scene":"OnlineGameplay"'* ]] && break
        sleep 0.02
    done
    [[ $reply == *'"scene":"OnlineGameplay"'* ]] || { echo "no race at $size: $reply" >&2; exit 1; }
    # Both boards open, and no confetti over them (each level throws some as it opens and ends).
    for _ in $(seq 600); do
        ask '{"cmd":"step","frames":6}'
        ask '{"cmd":"inspect","path":"RaceManager"}'
        if [[ $reply != *'"Player1LevelIndex":-1,'* && $reply != *'"Player2LevelIndex":-1,'* ]]; then
            ask '{"cmd":"tree","path":"Side1"}'
            side1=$reply
            ask '{"cmd":"tree","path":"Side2"}'
            [[ "$side1$reply" != *'"name":"Confetti","active":true,"activeInHierarchy":true'* ]] && break
        fi
        sleep 0.02
    done
    finish "$out/race-$size.png"
done
