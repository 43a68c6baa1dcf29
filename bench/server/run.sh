#!/usr/bin/env bash
# The server benchmark, on loopback only, side by side in one run: wrk against qv_server over
# the SQLite file, over PostgreSQL (one process), and over PostgreSQL + Redis with two
# processes, each filled by qv_server_fill with 10^4, 10^5 and 10^6 players (one score each on
# board 1) and as many recorded matches; and nginx answering a static text of the size of the
# board answer (the ceiling), at each size right after the servers so that all see the same load.
#   bash bench/server/run.sh [BUILD_DIR]
# (QV_BENCH_SECONDS, QV_BENCH_SIZES, QV_BENCH_DB_THREADS: I/O threads of a process over PostgreSQL)
# Prints a Markdown table: requests per second and latency p50 / p99 per backend, script and size.
# With two processes wrk runs twice at once, one on each, half the connections each: the
# requests per second are the sum, p50 and p99 the larger of the two runs'. The serial rows are
# one connection (with two processes: to the first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${QV_BENCH_SECONDS:-5}"
db_threads="${QV_BENCH_DB_THREADS:-8}"
read -r -a sizes <<< "${QV_BENCH_SIZES:-10000 100000 1000000}"
connections=32
server="$build/server/qv_server"
fill="$build/server/qv_server_fill"
pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
for tool in wrk nginx redis-server; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is missing (bash scripts/dev.sh bench-server installs it)" >&2; exit 1; }
done
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL's server programs are missing (postgresql-15)" >&2; exit 1; }
[ -x "$server" ] && [ -x "$fill" ] || { echo "build qv_server first ($server)" >&2; exit 1; }

# Cores, from the top: two for the first server (and nginx), two for the second, three for
# PostgreSQL and Redis, four for wrk. Unpinned on a smaller machine.
cores="$(nproc)"
pin_a=() pin_b=() pin_d=() pin_w=()
a="all" b="all" d="all" w="all"
if command -v taskset >/dev/null && [ "$cores" -ge 11 ]; then
  a="$((cores - 2))-$((cores - 1))" b="$((cores - 4))-$((cores - 3))"
  d="$((cores - 7))-$((cores - 5))" w="$((cores - 11))-$((cores - 8))"
  pin_a=(taskset -c "$a") pin_b=(taskset -c "$b") pin_d=(taskset -c "$d") pin_w=(taskset -c "$w")
fi
runas=()
if [ "$(id -u)" = 0 ]; then runas=(runuser -u nobody --); fi  # PostgreSQL refuses to run as root

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
stop() {  # PID: ends one process this script started and forgets it
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  local keep=() p
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  pids=("${keep[@]}")
}
cleanup() {
  [ -f "$work/pg/db/postmaster.pid" ] && "${runas[@]}" "$pgbin/pg_ctl" -D "$work/pg/db" -m fast stop > /dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# ---- PostgreSQL and Redis, private to this run ----
mkdir -p "$work/pg"
chown nobody "$work/pg" 2>/dev/null || true
"${runas[@]}" "$pgbin/initdb" -D "$work/pg/db" -U qv -A trust -E UTF8 --locale C --no-instructions > "$work/initdb.log"
"${pin_d[@]}" "${runas[@]}" "$pgbin/postgres" -D "$work/pg/db" -k "$work/pg" -c listen_addresses= -c max_connections=200 \
  -c shared_buffers=512MB > "$work/pg/log.txt" 2>&1 &
pids+=("$!")
pg_url() { echo "postgresql:///$1?host=$work/pg&user=qv"; }
for _ in $(seq 1 100); do "$pgbin/pg_isready" -q -h "$work/pg" && break; sleep 0.1; done
"${pin_d[@]}" redis-server --port 0 --unixsocket "$work/redis.sock" --save "" --appendonly no --logfile "$work/redis.log" &
pids+=("$!")
for _ in $(seq 1 100); do [ -S "$work/redis.sock" ] && break; sleep 0.1; done
redis="unix:$work/redis.sock"

# ---- the requests ----
"$fill" --score-bodies 200000 > "$work/scores.txt"
printf '%s\n' "SystemName=FootballQuorvane&DeviceID=bench-device-1&GameMode=1&OpponentDatabaseID=0&Advantage=0&Level=20&Wins=5&Losses=5" > "$work/retrieve.txt"
action="1.25,-4,600"; for k in $(seq 1 19); do action="$action,,.5,$((k * 7 - 60)).5,$((600 + k))"; done
for i in $(seq 1 5000); do
  echo "SystemName=FootballQuorvane&DeviceID=bench-device-$i&Advantage=0&Level=$((1 + i % 40))&GameMode=1&PlayerName=bench$i&RandomSeed=$((1 + i % 999))&MatchPrefix=2,,,0.35,,,40&MatchAction=$action"
done > "$work/reports.txt"

# The figures of one row: wrk against each of BASES at once, its share of the connections each.
measure() {  # BASES PATH LUA -> rps|p50|p99|errors
  local path="$2" lua="$3" i=0 base
  local -a bases=($1) files=()
  local c=$((${serial:-$connections} / ${#bases[@]})) t=$((${serial:-4} / ${#bases[@]}))
  [ "$c" -ge 1 ] && [ "$t" -ge 1 ] || { c=1 t=1 bases=("${bases[0]}"); }
  for base in "${bases[@]}"; do
    files+=("$work/wrk.$i")
    if [ -n "$lua" ]; then "${pin_w[@]}" wrk -t"$t" -c"$c" -d"${seconds}s" --latency -s "$lua" "$base$path" > "$work/wrk.$i" &
    else "${pin_w[@]}" wrk -t"$t" -c"$c" -d"${seconds}s" --latency "$base$path" > "$work/wrk.$i" & fi
    i=$((i + 1))
  done
  wait  # this runs in a command substitution: its only children are the wrk runs
  awk '
    function us(v) { if (v ~ /us$/) return v + 0; if (v ~ /ms$/) return v * 1000; if (v ~ /s$/) return v * 1000000; return v }
    function show(v) { return v >= 1000 ? sprintf("%.2f ms", v / 1000) : sprintf("%.0f µs", v) }
    /^Requests\/sec/ { rps += $2 }
    $1 == "50%" { if (us($2) > p50) p50 = us($2) }
    $1 == "99%" { if (us($2) > p99) p99 = us($2) }
    /Non-2xx/ { errors += $NF }
    END { printf "%.0f|%s|%s|%d\n", rps, show(p50), show(p99), errors }' "${files[@]}"
}
row() {  # BACKEND REQUEST SIZE BASES PATH [LUA] [BODIES]
  local figures
  figures="$(QV_BODIES="${7:-}" measure "$4" "$5" "${6:-}")"
  IFS='|' read -r rps p50 p99 errors <<< "$figures"
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$rps" "$p50" "$p99" "$errors"
}

start_server() {  # NAME CORES(a|b) DATA ARGS... -> sets port_NAME and pid_NAME
  local name="$1" data="$3"
  local -n cpus="pin_$2"
  shift 3
  mkdir -p "$data"
  rm -f "$data/port"
  "${cpus[@]}" "$server" --listen 127.0.0.1:0 --data "$data" --port-file "$data/port" --log off \
    --rate-address 0 --rate-device 0 "$@" &
  pids+=("$!")
  eval "pid_$name=$!"
  for _ in $(seq 1 1200); do [ -s "$data/port" ] && break; sleep 0.1; done
  [ -s "$data/port" ] || { echo "qv_server did not start ($*)" >&2; exit 1; }
  eval "port_$name=$(cat "$data/port")"
}

# The five scripts against BASES ("http://127.0.0.1:PORT/System" ...), reads first.
scripts() {  # BACKEND SIZE BASES
  local mid=$(($2 / 2)) first="${3%% *}"
  local boards="/Boards.php?game=FootballQuorvane&uID=bench-device-$mid&cat=1"
  for base in $3; do "${pin_w[@]}" wrk -t2 -c8 -d1s "$base$boards" > /dev/null; done  # warm-up
  row "$1" "Boards.php (top + around)" "$2" "$3" "$boards"
  serial=1 row "$1" "Boards.php serial (one connection)" "$2" "$3" "$boards"
  row "$1" "GameRetrieve.php" "$2" "$3" "/FootballQuorvane/GameRetrieve.php" "$root/bench/server/post.lua" "$work/retrieve.txt"
  row "$1" "checkUnlocks.php" "$2" "$3" "/FootballQuorvane/checkUnlocks.php?tag=bench-device-$mid&DeviceID=bench-device-$mid"
  row "$1" "Soards.php (write)" "$2" "$3" "/Soards.php" "$root/bench/server/post.lua" "$work/scores.txt"
  row "$1" "GameReport.php (write)" "$2" "$3" "/FootballQuorvane/GameReport.php" "$root/bench/server/post.lua" "$work/reports.txt"
  board_size="$(curl -s "$first$boards" | wc -c)"
}

mkdir -p "$work/nginx/html" "$work/nginx/logs"
chmod -R a+rX "$work/nginx"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
start_nginx() {  # BYTES: two workers answering a fixed text of that many bytes from memory
  local body
  body="$(head -c "$1" /dev/zero | tr '\0' 'a')"
  nport=$((20000 + RANDOM % 20000))
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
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
  "${pin_a[@]}" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  sleep 0.5
}

echo "Machine: $(nproc) cores, $(awk -F: '/model name/ {print $2; exit}' /proc/cpuinfo | sed 's/^ *//'), load average $(cut -d' ' -f1 /proc/loadavg) at the start; wrk ${seconds} s a row, $connections connections, on cores $w; first server and nginx (2 workers) on cores $a, second server on $b, PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') and Redis on $d"
echo "SQLite: one qv_server --threads 2; PostgreSQL: one qv_server --threads $db_threads; PostgreSQL + Redis: two qv_server --threads $db_threads --redis"
echo
echo "| backend | request | stored | requests/s | p50 | p99 | non-2xx |"
echo "|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  start=$SECONDS
  "$fill" "$work/sqlite-$n" "$n" "$n" > /dev/null
  filled_sqlite=$((SECONDS - start))
  start_server s a "$work/sqlite-$n" --threads 2
  scripts "SQLite" "$n" "http://127.0.0.1:$port_s/System"
  stop "$pid_s"
  rm -rf "$work/sqlite-$n"

  "${runas[@]}" "$pgbin/createdb" -h "$work/pg" -U qv "qv_$n"
  start=$SECONDS
  "$fill" --db "$(pg_url "qv_$n")" "$n" "$n" > /dev/null
  filled_pg=$((SECONDS - start))
  start_server p a "$work/pg-$n" --threads "$db_threads" --db "$(pg_url "qv_$n")"
  scripts "PostgreSQL" "$n" "http://127.0.0.1:$port_p/System"
  stop "$pid_p"

  # Two processes over one database and one Redis, filled from the database at the first start.
  redis-cli -s "$work/redis.sock" FLUSHALL > /dev/null
  start=$SECONDS
  start_server r1 a "$work/r1-$n" --threads "$db_threads" --db "$(pg_url "qv_$n")" --redis "$redis"
  filled_redis=$((SECONDS - start))
  start_server r2 b "$work/r2-$n" --threads "$db_threads" --db "$(pg_url "qv_$n")" --redis "$redis"
  scripts "PostgreSQL + Redis, 2 processes" "$n" "http://127.0.0.1:$port_r1/System http://127.0.0.1:$port_r2/System"
  stop "$pid_r1"
  stop "$pid_r2"
  # The same with two I/O threads a process, as before: the Redis round trips block them.
  start_server r1 a "$work/r1-$n" --threads 2 --db "$(pg_url "qv_$n")" --redis "$redis"
  start_server r2 b "$work/r2-$n" --threads 2 --db "$(pg_url "qv_$n")" --redis "$redis"
  row "PostgreSQL + Redis, 2 processes, --threads 2" "Boards.php (top + around)" "$n" \
    "http://127.0.0.1:$port_r1/System http://127.0.0.1:$port_r2/System" \
    "/Boards.php?game=FootballQuorvane&uID=bench-device-$((n / 2))&cat=1"
  stop "$pid_r1"
  stop "$pid_r2"

  start_nginx "$board_size"
  row "nginx, static $board_size bytes" "(ceiling)" "-" "http://127.0.0.1:$nport" "/answer.txt"
  serial=1 row "nginx serial (one connection)" "(ceiling)" "-" "http://127.0.0.1:$nport" "/answer.txt"
  stop "$nginx_pid"
  echo "| (filled in) | SQLite ${filled_sqlite} s, PostgreSQL by COPY ${filled_pg} s, Redis from PostgreSQL at start ${filled_redis} s | $n | | | | |"
  "${runas[@]}" "$pgbin/dropdb" -h "$work/pg" -U qv "qv_$n"
done
