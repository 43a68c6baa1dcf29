#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten (offline, its own frozen cache):
#   bash scripts/build-web.sh [BUILD_DIR]      (default build-web)
# The page lands in BUILD_DIR/dist/: index.html, qv_web.js/.wasm/.data and the rest of
# assets/web; the three big files also as NAME.gz (gzip -9, made by the build) for servers
# that send them compressed. The build folder is kept, so a second run compiles only what
# changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-web}"
jobs="${QV_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}"  # QV_WEB_JOBS: compilers at once
for tool in emcmake em++ rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "build-web: $tool not found (bash scripts/dev.sh web installs it)" >&2; exit 1; }
done
# emscripten's optimiser is a node program that needs Debian's acorn, wherever node came from.
[ -d /usr/share/nodejs ] && export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
fi
cmake --build "$build" -j"$jobs" --target qv_web
dist="$build/dist"
total=0
for f in qv_web.wasm qv_web.js qv_web.data; do
  size=$(stat -c %s "$dist/$f.gz")
  total=$((total + size))
  printf 'build-web: %-12s %9d bytes, %9d gzip -9\n' "$f" "$(stat -c %s "$dist/$f")" "$size"
done
printf 'build-web: bundle %d bytes compressed (%s)\n' "$total" "$dist"
# The service worker names this bundle, so that installed games take it once.
bash "$root/scripts/stamp-web.sh" "$dist"
