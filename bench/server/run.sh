#!/usr/bin/env bash
# The server benchmark, on loopback only: wrk against qv_server filled with 10^3, 10^5 and 10^6
# players (one score each on board 1) and as many recorded matches, and in the same run against
# nginx serving a static answer of the size of the server's board answer (the ceiling).
#   bash bench/server/run.sh [BUILD_DIR]
# (QV_BENCH_SECONDS, QV_BENCH_THREADS, QV_BENCH_CLIENT_THREADS, QV_BENCH_SIZES)
# Prints a Markdown table: requests per second and latency p50 / p99 per script and size.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${QV_BENCH_SECONDS:-5}"
threads="${QV_BENCH_THREADS:-2}"            # server threads and nginx workers
clients="${QV_BENCH_CLIENT_THREADS:-4}"     # wrk threads: more than the servers', so wrk is not the limit
read -r -a sizes <<< "${QV_BENCH_SIZES:-1000 100000 1000000}"
connections=32
# The servers share the same cores (the last ones), wrk the cores below them.
cores="$(nproc)"
server_cpus="$((cores - threads))-$((cores - 1))"
client_cpus="$((cores - threads - clients))-$((cores - threads - 1))"
pin_server=() pin_client=()
if command -v taskset >/dev/null && [ "$cores" -ge $((threads + clients)) ]; then
  pin_server=(taskset -c "$server_cpus") pin_client=(taskset -c "$client_cpus")
fi
server="$build/server/qv_server"
fill="$build/server/qv_server_fill"
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is missing (bash scripts/dev.sh bench-server installs it)" >&2; exit 1; }
done
[ -x "$server" ] && [ -x "$fill" ] || { echo "build qv_server first ($server)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
stop() {  # PID: ends one process this script started and forgets it
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local keep=() p
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  pids=("${keep[@]}")
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# wrk NAME SIZE CONNECTIONS THREADS URL [LUA]: one table row.
row() {
  local name="$1" size="$2" c="$3" t="$4" url="$5" lua="${6:-}"
  local out
  if [ -n "$lua" ]; then out="$("${pin_client[@]}" wrk -t"$t" -c"$c" -d"${seconds}s" --latency -s "$lua" "$url")"
  else out="$("${pin_client[@]}" wrk -t"$t" -c"$c" -d"${seconds}s" --latency "$url")"; fi
  local rps p50 p99 errors
  rps="$(awk '/^Requests\/sec/ {printf "%.0f", $2}' <<< "$out")"
  p50="$(awk '$1 == "50%" {print $2}' <<< "$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<< "$out")"
  errors="$(awk '/Non-2xx/ {print $NF}' <<< "$out")"
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$size" "$c" "$rps" "$p50" "$p99" "${errors:-0}"
}

start_server() {  # DATA -> sets port
  rm -f "$1/port"
  "${pin_server[@]}" "$server" --listen 127.0.0.1:0 --data "$1" --port-file "$1/port" --log off --threads "$threads" \
    --rate-address 0 --rate-device 0 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 1 600); do [ -s "$1/port" ] && break; sleep 0.1; done
  port="$(cat "$1/port")"
}

"$fill" --score-bodies 200000 > "$work/scores.txt"
printf '%s\n' "SystemName=FootballQuorvane&DeviceID=bench-device-1&GameMode=1&OpponentDatabaseID=0&Advantage=0&Level=20&Wins=5&Losses=5" > "$work/retrieve.txt"

# The ceiling: nginx answering a static text of the size of the server's board answer, measured
# right after the server at each size, so that both see the same machine load.
mkdir -p "$work/nginx/html" "$work/nginx/logs"
chmod -R a+rX "$work"  # nginx's workers run as another user
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
start_nginx() {  # BYTES: a fixed answer of that many bytes, from memory (no file read per request)
  local body
  body="$(head -c "$1" /dev/zero | tr '\0' 'a')"
  nport=$((20000 + RANDOM % 20000))
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/plain;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$nport; location = /answer.txt { return 200 "$body"; } }
}
CONF
  "${pin_server[@]}" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  sleep 0.5
}

echo "Machine: $(nproc) cores, $(awk -F: '/model name/ {print $2; exit}' /proc/cpuinfo | sed 's/^ *//'), load average $(cut -d' ' -f1 /proc/loadavg) at the start; qv_server --threads $threads, nginx worker_processes $threads; wrk $clients threads, ${seconds} s each; servers on cores $server_cpus, wrk on $client_cpus"
echo
echo "| request | stored | connections | requests/s | p50 | p99 | non-2xx |"
echo "|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  data="$work/data-$n"
  "$fill" "$data" "$n" "$n" > /dev/null
  start_server "$data"
  mid=$((n / 2))
  base="http://127.0.0.1:$port/System"
  boards="$base/Boards.php?game=FootballQuorvane&uID=bench-device-$mid&cat=1"
  board_size="$(curl -s "$boards" | wc -c)"
  start_nginx "$board_size"
  "${pin_client[@]}" wrk -t"$clients" -c"$connections" -d1s "$boards" > /dev/null  # warm-up
  row "checkUnlocks.php" "$n" "$connections" "$clients" "$base/FootballQuorvane/checkUnlocks.php?tag=bench-device-$mid&DeviceID=bench-device-$mid"
  row "Boards.php (top + around)" "$n" "$connections" "$clients" "$boards"
  row "nginx, static $board_size bytes" "-" "$connections" "$clients" "http://127.0.0.1:$nport/answer.txt"
  row "Boards.php serial" "$n" 1 1 "$boards"
  row "nginx serial" "-" 1 1 "http://127.0.0.1:$nport/answer.txt"
  QV_BODIES="$work/retrieve.txt" row "GameRetrieve.php" "$n" "$connections" "$clients" "$base/FootballQuorvane/GameRetrieve.php" "$root/bench/server/post.lua"
  QV_BODIES="$work/scores.txt" row "Soards.php (writes)" "$n" "$connections" "$clients" "$base/Soards.php" "$root/bench/server/post.lua"
  stop "$nginx_pid"
  stop "$server_pid"
  rm -rf "$data"
done
