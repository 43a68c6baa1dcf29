#!/usr/bin/env bash
# The live relay under load, on loopback only: qv_server with a 1-second heartbeat and N pairs
# of links (default 10 000 pairs = 20 000 links) from qv_relay_load, each pair exchanging one
# envelope there and back every second. Prints the pairs held, the round trip p50 / p99, the
# server's memory per pair and its CPU.
#   bash bench/relay/run.sh [BUILD_DIR]
# (QV_RELAY_PAIRS, QV_RELAY_RATE, QV_RELAY_SECONDS, QV_RELAY_SERVER_THREADS, QV_RELAY_CLIENT_THREADS)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
pairs="${QV_RELAY_PAIRS:-10000}"
rate="${QV_RELAY_RATE:-1}"
seconds="${QV_RELAY_SECONDS:-10}"
server_threads="${QV_RELAY_SERVER_THREADS:-2}"
client_threads="${QV_RELAY_CLIENT_THREADS:-4}"
server="$build/server/qv_server"
load="$build/server/qv_relay_load"
[ -x "$server" ] && [ -x "$load" ] || { echo "build qv_server and qv_relay_load first ($build)" >&2; exit 1; }

# Every link is a descriptor on both sides: raise the limit as far as this system lets us.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
limit="$(ulimit -n)"
most=$(( (limit - 64) / 2 ))
if [ "$pairs" -gt "$most" ]; then
  echo "open-file limit $limit (hard limit $(ulimit -Hn)): at most $most pairs in one process" >&2
  pairs="$most"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --data "$work" --port-file "$work/port" --log "$work/requests.log" \
  --threads "$server_threads" --rate-address 0 --rate-device 0 --relay-heartbeat 1 --relay-timeout 5 &
pid=$!
for _ in $(seq 1 500); do [ -s "$work/port" ] && break; sleep 0.02; done
[ -s "$work/port" ] || { echo "qv_server did not start" >&2; exit 1; }
port="$(cat "$work/port")"
echo "qv_server: $server_threads threads, heartbeat 1 s; $pairs pairs, $rate exchanges per second each, ${seconds} s measured"
"$load" --port "$port" --server-pid "$pid" --pairs "$pairs" --rate "$rate" --seconds "$seconds" --threads "$client_threads"
