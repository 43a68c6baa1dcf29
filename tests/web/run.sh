#!/usr/bin/env bash
# The browser tests as CTest runs them:
#   bash tests/web/run.sh QV_SERVER_BIN [QV_DESKTOP_BIN]
# The bundle is build-web/dist (bash scripts/build-web.sh), or QV_WEB_DIST; without it the
# tests are skipped (exit 77). Chromium is Debian's, found on PATH or named by QV_CHROMIUM;
# playwright-core comes from npm, pinned by package-lock.json, and downloads no browser.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
QV_SERVER_BIN="$(realpath "${1:?usage: run.sh QV_SERVER_BIN [QV_DESKTOP_BIN]}")"
QV_DESKTOP_BIN="${2:+$(realpath "$2")}"
export QV_SERVER_BIN QV_DESKTOP_BIN
export QV_WEB_DIST="${QV_WEB_DIST:-$root/build-web/dist}"
if [ ! -f "$QV_WEB_DIST/index.html" ] || [ ! -f "$QV_WEB_DIST/qv_web.wasm" ]; then
  echo "web tests skipped: no web bundle in $QV_WEB_DIST (bash scripts/build-web.sh builds it)"
  exit 77
fi
cd "$here"
if [ ! -f node_modules/playwright-core/package.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test --test-reporter=tap browser.test.mjs
