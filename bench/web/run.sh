#!/usr/bin/env bash
# The web game's benchmark (bench/web/bench.mjs): bash bench/web/run.sh [BUILD_DIR] [DIST] [SECONDS]
# BUILD_DIR holds qv_server (default build), DIST the bundle (default build-web/dist).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
dist="${2:-$root/build-web/dist}"
[ -f "$dist/qv_web.wasm" ] || { echo "bench-web: no bundle in $dist (bash scripts/build-web.sh)" >&2; exit 1; }
if [ ! -f "$root/tests/web/node_modules/playwright-core/package.json" ]; then
  (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$root/bench/web/bench.mjs" "$build/server/qv_server" "$dist" "${3:-8}"
