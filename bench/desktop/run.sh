#!/usr/bin/env bash
# The desktop figures of the README: frames per second of a season match, of a new player's
# first menu (the welcome popup over the dimmed main menu) and of the heaviest menu (that with
# the 400-widget tree over it) at 1280 x 720 and 1920 x 1080, on Mesa's llvmpipe with two
# threads and no window on screen, each the median of three runs; with each run the resident
# memory while it plays (the mixer open on SDL's dummy driver) and the time from the start of
# the process to its first frame (the first menu frame in the menu runs).
#   bench/desktop/run.sh [BUILD_DIR] [SECONDS] [--quality N]
set -euo pipefail
build=${1:-build}
seconds=${2:-8}
shift $(( $# > 2 ? 2 : $# ))
bin="$build/app/qv_desktop"
[[ -x $bin ]] || { echo "no $bin: build the desktop game first" >&2; exit 1; }
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

run() {  # name, then the bench's options
    local name=$1 fps=() rss=() first=()
    shift
    for _ in 1 2 3; do
        out=$("$bin" --bench "$seconds" --scenes scenes/game.json --bench-sound "$@")
        fps+=("$(sed -n 's/^\([0-9.]*\) fps.*/\1/p' <<<"$out")")
        rss+=("$(sed -n 's/^resident \([0-9]*\) MB.*/\1/p' <<<"$out")")
        first+=("$(sed -n 's/.*first frame \([0-9.]*\) s.*/\1/p' <<<"$out")")
    done
    printf '%-34s fps %-20s median %6s   resident MB median %4s   first frame s median %s\n' "$name" \
        "${fps[*]}" "$(printf '%s\n' "${fps[@]}" | median)" "$(printf '%s\n' "${rss[@]}" | median)" \
        "$(printf '%s\n' "${first[@]}" | median)"
}

for size in 1280x720 1920x1080; do
    run "match $size" --bench-match --size "$size" "$@"
    run "first menu $size" --size "$size" "$@"
    run "menu tree over the menus $size" --bench-menus --size "$size" "$@"
done
