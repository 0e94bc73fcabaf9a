#!/bin/sh
# The whole program's speed on one BASIC program, in C64 seconds per wall second: headless, and in
# the window on a private X server (Xvfb), both in virtual time with sound off and speed sync off.
#
#   tools/whole_program_speed.sh [BUILD_DIR [ROM_IMAGE [C64_SECONDS [DISPLAY_NUMBER]]]]
#
# Defaults: build, ../shared/testdata/roms/romimage.c64 beside the checkout, 60 seconds, :77.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rom=${2:-$here/../shared/testdata/roms/romimage.c64}
seconds=${3:-60}
display=:${4:-77}
program=$build/emu-sb-vesa/c64
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
[ -r "$rom" ] || { echo "no ROM image at $rom" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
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
    (cd "$work" && env C64IMAGE=romimage.c64 C64DIR=. C64LIB=lib.c64 PALOMIR_TIME=virtual \
        PALOMIR_RUN_SECONDS="$seconds" "$@" "$program" -q -k "$keys" >/dev/null 2>&1)
    end=$(now)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

headless=$(run env PALOMIR_HOST=headless)
window=$(run env PALOMIR_HOST=window DISPLAY="$display")

echo "$seconds $headless $window" | awk '{
    h = $1 / $2; w = $1 / $3
    printf "headless: %d C64 seconds in %.2f s wall, %.0f C64 seconds per wall second\n", $1, $2, h
    printf "window:   %d C64 seconds in %.2f s wall, %.0f C64 seconds per wall second (%.0f%% of headless)\n", $1, $3, w, 100 * w / h
}'
