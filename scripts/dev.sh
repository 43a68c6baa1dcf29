#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   bash scripts/dev.sh play    install what is missing, build, run the game (desktop window;
#                               the headless demo when there is no display)
#   bash scripts/dev.sh test    install what is missing, build, run every test (CTest)
#   bash scripts/dev.sh sanitize  the tests again, built with AddressSanitizer + UBSan
#   bash scripts/dev.sh web     build the game for the browser (build-web/dist; README "Browser build")
#   bash scripts/dev.sh bench   build and run the benchmarks
#   bash scripts/dev.sh bench-server  the game server under wrk beside nginx (bench/server/run.sh)
#   bash scripts/dev.sh bench-relay   the live relay holding 10 000 pairs (bench/relay/run.sh)
#   bash scripts/dev.sh fuzz    every reader of outside text under libFuzzer (clang) for
#                               QV_FUZZ_SECONDS each (default 15); what fails lands in
#                               build-fuzz/findings/<target>/ and belongs in fuzz/corpus/<target>/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="$(nproc 2>/dev/null || echo 2)"

# Debian packages the game, its server and its tests build against (the server's tests start
# private PostgreSQL and Redis instances of their own).
packages=(
  cmake pkg-config g++ make
  libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev libfast-float-dev libsodium-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libsqlite3-dev libssl-dev
  libpq-dev libhiredis-dev zlib1g-dev postgresql-15 redis-server
  librsvg2-bin fonts-dejavu-core fonts-wqy-microhei libstb-dev
  libsdl2-dev libsdl2-mixer-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
)
# The browser build (emscripten; node's acorn for its optimiser, which runs under node) and the
# fuzz targets (clang with libFuzzer).
web_packages=(emscripten node-acorn librsvg2-bin optipng fonts-dejavu-core fonts-wqy-microhei libstb-dev
  nlohmann-json3-dev libfmt-dev libfast-float-dev)
# The browser tests: Debian's Chromium driven by playwright-core from npm (tests/web).
test_packages=("${web_packages[@]}" clang-14 libclang-rt-14-dev chromium)
# Node.js and npm from Debian unless the machine has them already: another Node.js package
# (one that carries its own npm) conflicts with Debian's npm.
command -v node >/dev/null || test_packages+=(nodejs)
command -v npm >/dev/null || test_packages+=(npm)
# The server benchmark's load generator and its static-answer yardstick.
bench_server_packages=(wrk nginx-light curl)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # sudo's env_reset would drop DEBIAN_FRONTEND: pass it through env.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_build() {  # DIR [cmake options...]
  local dir="$1"; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

case "${1:-play}" in
  play)
    install_missing "${packages[@]}"
    configure_build build
    # The game server on loopback for as long as the game runs, its data in the user's data
    # folder; the game finds it through QV_SERVER_ROOT.
    server_data="${XDG_DATA_HOME:-$HOME/.local/share}/FootballQuorvane/server"
    mkdir -p "$server_data"
    rm -f "$server_data/port"
    # With the web game built (build-web/dist), the same server also serves it at "/".
    web_args=()
    [ -f build-web/dist/index.html ] && web_args=(--web-root "$here/build-web/dist")
    ./build/server/qv_server --listen 127.0.0.1:0 --data "$server_data" --port-file "$server_data/port" \
      --log "$server_data/requests.log" "${web_args[@]}" &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do [ -s "$server_data/port" ] && break; sleep 0.1; done
    if [ -s "$server_data/port" ]; then
      export QV_SERVER_ROOT="http://127.0.0.1:$(cat "$server_data/port")"
      [ ${#web_args[@]} -gt 0 ] && echo "play: the web game is at $QV_SERVER_ROOT/"
    else
      echo "play: the game server did not start; playing offline" >&2
    fi
    # The desktop game in a window when there is a display; the headless demo otherwise.
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x ./build/app/qv_desktop ]; then
      ./build/app/qv_desktop "${@:2}"
    else
      ./build/app/qv_headless --scenes scenes/demo.json "${@:2}"
    fi
    ;;
  test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    configure_build build
    ctest --test-dir build --output-on-failure -j"$jobs"
    ;;
  web)
    install_missing cmake make g++ "${web_packages[@]}"
    bash scripts/build-web.sh "$here/build-web"
    ;;
  sanitize)
    install_missing "${packages[@]}"
    configure_build build-asan -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_DESKTOP=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j"$jobs" -E 'web_portability|web_browser'
    ;;
  fuzz)
    install_missing "${packages[@]}" "${test_packages[@]}"
    CC=clang-14 CXX=clang++-14 configure_build build-fuzz -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF \
      -DQV_BUILD_BENCH=OFF -DQV_BUILD_DESKTOP=OFF -DQV_BUILD_SERVER=OFF
    seconds="${QV_FUZZ_SECONDS:-15}"
    failed=()
    for src in fuzz/fuzz_*.cpp; do
      t="$(basename "$src" .cpp)"; t="${t#fuzz_}"
      [ "$t" = support ] && continue
      # Seeds: the target's corpus folder (seeds and inputs that once failed) and the
      # repository's own files of its kind; new inputs go to build-fuzz/corpus/<target>.
      seeds=("fuzz/corpus/$t")
      case "$t" in
        language_file) seeds+=(assets/Localization tests/data/Localization) ;;
        scene_file) seeds+=(assets/scenes tests/data/scenes) ;;
      esac
      dict=(); [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")  # the names the reader knows
      mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
      echo "fuzz_$t: ${seconds}s"
      ASAN_OPTIONS=detect_leaks=0 "./build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" "${dict[@]}" \
        "build-fuzz/corpus/$t" "${seeds[@]}" 2>"build-fuzz/findings/$t.log" ||
        { failed+=("$t"); tail -n 40 "build-fuzz/findings/$t.log" >&2; }
      grep -E "^stat::number_of_executed_units|^Done" "build-fuzz/findings/$t.log" || true
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "fuzz: failing inputs for ${failed[*]} in build-fuzz/findings/ (keep each in fuzz/corpus/<target>/)" >&2
      exit 1
    fi
    ;;
  bench)
    install_missing "${packages[@]}"
    configure_build build
    ./build/bench/qv_bench "${@:2}"
    ;;
  bench-server)
    install_missing "${packages[@]}" "${bench_server_packages[@]}"
    configure_build build
    bash bench/server/run.sh "$here/build"
    ;;
  bench-relay)
    install_missing "${packages[@]}"
    configure_build build
    bash bench/relay/run.sh "$here/build"
    ;;
  *)
    echo "usage: bash scripts/dev.sh play|test|web|sanitize|fuzz|bench|bench-server|bench-relay" >&2
    exit 2
    ;;
esac
