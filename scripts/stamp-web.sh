#!/usr/bin/env bash
# Stamps the web bundle's service worker with the bundle itself: VERSION becomes a hash of
# every file's content and FILES the list of them (the page, the program, its data, the
# manifest, the icons), so that a rebuilt game changes sw.js and every browser that has the
# game installed takes the new files once, while an unchanged one keeps its cache.
#   bash scripts/stamp-web.sh DIST
set -euo pipefail
dist="${1:?usage: stamp-web.sh DIST}"
[ -f "$dist/sw.js" ] || { echo "stamp-web: $dist/sw.js not found" >&2; exit 1; }
cd "$dist"
files=()
while IFS= read -r f; do files+=("${f#./}"); done < <(
  find . -type f ! -name 'sw.js' ! -name '*.gz' ! -name '*.br' ! -name '.*' ! -name '*.map' | LC_ALL=C sort)
version="$(cat "${files[@]}" | sha256sum | cut -c1-16)"
list='"./"'
for f in "${files[@]}"; do list+=", \"$f\""; done
tmp="$(mktemp sw.js.XXXXXX)"
awk -v version="$version" -v list="$list" '
  /^const VERSION = / { print "const VERSION = \"" version "\";"; next }
  /^const FILES = / { print "const FILES = [" list "];"; skip = !/\];$/; next }
  skip { if (/\];$/) skip = 0; next }
  { print }' sw.js > "$tmp"
chmod 644 "$tmp"
mv "$tmp" sw.js
echo "stamp-web: sw.js version $version, ${#files[@]} files"
