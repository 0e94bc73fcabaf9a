#!/bin/sh
# The whole program's speed on one BASIC program, in C64 seconds per wall second: headless, and in
# the window on a private X server (Xvfb), both in virtual time with sound off and speed sync off.
#
#   tools/whole_program_speed.sh [BUILD_DIR [ROM_IMAGE [C64_SECONDS]]]
#
# Defaults: build, ../shared/testdata/roms/romimage.c64 beside the checkout, 60 seconds. The X
# server takes a display number nobody uses.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rom=${2:-$here/../shared/testdata/roms/romimage.c64}
seconds=${3:-60}
program=$build/emu-sb-vesa/c64
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
[ -r "$rom" ] || { echo "no ROM image at $rom" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
cp "$rom" "$work/romimage.c64"

# A BASIC loop that counts and prints for ever: the screen scrolls, the interpreter works.
keys='fori=1to1e9:printi;:next~'

now() { date +%s.%N; }

# One run of the program; prints its wall seconds.
run() {
    start=$(now)
    if ! (cd "$work" && env C64IMAGE=romimage.c64 C64DIR=. C64LIB=lib.c64 PALOMIR_TIME=virtual PALOMIR_SYNC=off \
        PALOMIR_RUN_SECONDS="$seconds" "$@" "$program" -q -k "$keys" >/dev/null 2>"$work/errors"); then
        echo "the run with $* failed:" >&2
        cat "$work/errors" >&2
        exit 1
    fi
    end=$(now)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
# The server writes its display number once it takes clients.
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(cat "$work/display")

headless=$(run env PALOMIR_HOST=headless)
window=$(run env PALOMIR_HOST=window DISPLAY="$display")

echo "$seconds $headless $window" | awk '{
    h = $1 / $2; w = $1 / $3
    printf "headless: %d C64 seconds in %.2f s wall, %.0f C64 seconds per wall second\n", $1, $2, h
    printf "window:   %d C64 seconds in %.2f s wall, %.0f C64 seconds per wall second (%.0f%% of headless)\n", $1, $3, w, 100 * w / h
}'
