#!/usr/bin/env bash
# Starts a room service of N nodes on this machine: one redis-server (nothing saved to disk, a fresh
# password) and N candytubes-rooms processes sharing it, on loopback. Ctrl+C stops them all.
#   tools/rooms-cluster.sh 4                  nodes on UDP 5056..5059, Redis on TCP 6390
#   PORT=7000 REDIS_PORT=7390 tools/rooms-cluster.sh 2
#   BUILD_DIR=build-asan tools/rooms-cluster.sh 2
# Then point games at any of them:  candytubes --server 127.0.0.1:5056,127.0.0.1:5057
# Each node serves /metrics and /healthz on TCP METRICS_PORT+i (9156.. by default) and logs JSON
# lines to stderr. A SIGTERM to one node drains it (its races finish, for DRAIN_SECONDS at most)
# while the others take the new players: a rolling restart, one node at a time.
# One node as a service on a real machine: tools/deploy/candytubes-rooms.service (systemd) or
# tools/deploy/Containerfile, with the same flags.
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-2}
PORT=${PORT:-5056}
REDIS_PORT=${REDIS_PORT:-6390}
METRICS_PORT=${METRICS_PORT:-9156}
DRAIN_SECONDS=${DRAIN_SECONDS:-30}
BUILD_DIR=${BUILD_DIR:-build}
BIN=$BUILD_DIR/apps/candytubes-rooms/candytubes-rooms
[ -x "$BIN" ] || { echo "rooms-cluster: build first ($BIN is missing)"; exit 1; }
command -v redis-server >/dev/null || { echo "rooms-cluster: redis-server is missing (tools/install-deps.sh)"; exit 1; }

WORK=$(mktemp -d)
pids=()
stop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap stop EXIT
trap 'exit 0' INT TERM

# The nodes' shared ticket secret and Redis's password: made fresh, readable by this user only. The
# password goes to Redis in a config file and to the nodes in a file, never on a command line.
(umask 077
 head -c 32 /dev/urandom | base64 > "$WORK/ticket-secret"
 head -c 24 /dev/urandom | base64 | tr -d '/+=' > "$WORK/redis-password"
 echo "requirepass $(cat "$WORK/redis-password")" > "$WORK/redis.conf")

redis-server "$WORK/redis.conf" --port "$REDIS_PORT" --bind 127.0.0.1 --save '' --appendonly no --dir "$WORK" \
  --logfile "$WORK/redis.log" &
pids+=($!)
for _ in $(seq 100); do
  REDISCLI_AUTH=$(cat "$WORK/redis-password") redis-cli -p "$REDIS_PORT" ping 2>/dev/null | grep -q PONG && break
  sleep 0.05
done

servers=()
for i in $(seq 0 $((N - 1))); do
  p=$((PORT + i))
  "$BIN" --port "$p" --bind 127.0.0.1 --name "node-$i" \
    --directory "redis://127.0.0.1:$REDIS_PORT" --directory-password-file "$WORK/redis-password" \
    --public-address "127.0.0.1:$p" --ticket-secret-file "$WORK/ticket-secret" \
    --metrics-port $((METRICS_PORT + i)) --log-format json --drain-seconds "$DRAIN_SECONDS" &
  pids+=($!)
  servers+=("127.0.0.1:$p")
done
list=$(IFS=,; echo "${servers[*]}")
echo "rooms-cluster: Redis on 127.0.0.1:$REDIS_PORT (its password in $WORK/redis-password), $N nodes; games: --server $list"
echo "rooms-cluster: metrics on http://127.0.0.1:$METRICS_PORT/metrics .. port $((METRICS_PORT + N - 1)); node pids: ${pids[*]:1}"
wait
