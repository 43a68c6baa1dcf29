#!/usr/bin/env bash
# Compiles (compiles only) the game core with Debian's emscripten, so that a browser build
# stays possible: everything but the native backends, the desktop front end, the server and
# the tests. Header-only libraries come from the system through a private include folder,
# never the system's C library headers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v em++ >/dev/null; then
  echo "em++ not found (apt-get install emscripten)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include"
for lib in nlohmann fast_float fmt; do ln -s "/usr/include/$lib" "$work/include/$lib"; done
cd "$root"
files=()
for f in platform/*.cpp framework/*.cpp match/*.cpp career/*.cpp services/*.cpp ads/*.cpp launch/*.cpp; do
  [ -e "$f" ] && files+=("$f")
done
# One compiler per core; each file reports its own failure.
export work
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c '
  out="$work/$(echo "{}" | tr / _).o"
  em++ -std=c++20 -DFMT_HEADER_ONLY -Wall -Wextra -Wno-unused-parameter -Werror \
       -I. -I"$work/include" -c "{}" -o "$out" || { echo "web build: {} does not compile" >&2; exit 1; }'
status=$?
echo "web build: ${#files[@]} files checked"
exit $status
