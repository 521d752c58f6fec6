#!/usr/bin/env bash
# Runs bench_player_render on the platform users have: the xcb platform on a
# private virtual X display (Xvfb, 1400 x 900, 24 bits) with Mesa's software
# OpenGL (llvmpipe), then once more on the offscreen platform as a second
# column. Run by hand, never by CI:
#
#   bench/run_render_bench.sh build/rel [seconds per window, default 30] [large size, default 100000] [options]
#
# Further options go to the program, e.g. "--long-play 600 --sample-every 30"
# for the memory series of a ten-minute play. BENCH_XCB_ONLY=1 leaves out the
# offscreen column.
#
# Needs Xvfb and xdotool (the minimised state unmaps the window, as a window
# manager does; Xvfb runs none).
set -euo pipefail

build=$(readlink -f "${1:?usage: run_render_bench.sh <build dir> [seconds] [large size]}")
seconds=${2:-30}
large=${3:-100000}
shift $(( $# < 3 ? $# : 3 ))
exe=$build/bench/bench_player_render
[ -x "$exe" ] || { echo "missing: $exe (build the bench_player_render target)" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# A free display number.
display=
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

echo "== xcb on Xvfb $display (software OpenGL)"
DISPLAY=$display QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$exe" "$seconds" "$large" "$@"
[ "${BENCH_XCB_ONLY:-0}" = 1 ] && exit 0
echo
echo "== offscreen (second column)"
QT_QPA_PLATFORM=offscreen "$exe" "$seconds" "$large" "$@"
