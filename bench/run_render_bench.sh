#!/usr/bin/env bash
# Runs bench_player_render on the platform users have: the xcb platform on a
# private virtual X display (Xvfb, 1400 x 900, 24 bits) with Mesa's software
# OpenGL (llvmpipe), then once more on the offscreen platform as a second
# column. Run by hand, never by CI:
#
#   bench/run_render_bench.sh build/rel [seconds per window, default 30] [large size, default 100000] [options]
#
# Further options go to the program, e.g. "--rounds 5" (the default: each
# figure the median of five rounds, both sizes in each round) or
# "--long-play 600 --sample-every 30" for the memory series of a ten-minute
# play. The frames that reach the X server are counted from outside by
# bench_x_damage_count (built with the bench where xcb-damage is: the
# libxcb-damage0-dev package, which scripts/install-deps installs). BENCH_XCB_ONLY=1 leaves out the
# offscreen column. BENCH_DISPLAY=:68 takes that display number instead of
# the first free one from :90.
#
# BENCH_MATRIX=1 instead runs one library size (the large size argument,
# e.g. 1000) on xcb once for each renderer (MORAVINE_RENDERER=gl and
# software) and each kind of lyrics (BENCH_LYRICS=word, line, none), and
# prints one row per run: the bare player, the page visible, covered and
# minimised, CPU seconds and frames per second at the X server. BENCH_MATRIX_RENDERERS and
# BENCH_MATRIX_LYRICS take a shorter list ("software", "word none").
# BENCH_UNSEEN=1 measures only the bare player, covered and minimised (the
# unseen window's bound: at most 1.3 x the bare player).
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
display=${BENCH_DISPLAY:-}
for n in $( [ -n "$display" ] || seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

# The screen saver off (-s 0): after ten minutes without input it would cover
# the window, and the app would take its page out of the scene.
Xvfb "$display" -screen 0 1400x900x24 -s 0 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

if [ "${BENCH_MATRIX:-0}" = 1 ]; then
    echo "== xcb on Xvfb $display (software OpenGL), $large tracks, CPU s / damage frames per s, $seconds s windows"
    printf '%-9s %-6s %8s %16s %16s %16s %8s\n' renderer lyrics bare visible covered minimised "vis/bare"
    for renderer in ${BENCH_MATRIX_RENDERERS:-gl software}; do
        for lyrics in ${BENCH_MATRIX_LYRICS:-word line none}; do
            result=$(DISPLAY=$display QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 MORAVINE_RENDERER=$renderer \
                BENCH_LYRICS=$lyrics "$exe" --size "$large" --window-ms $((seconds * 1000)) "$@" 2>/dev/null |
                grep '^RESULT ' || true)
            get() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$result"; }
            if [ -z "$result" ]; then
                printf '%-9s %-6s   (run failed)\n' "$renderer" "$lyrics"
                continue
            fi
            per() { printf '%s' "$1"; }
            printf '%-9s %-6s %8s %9s / %4s %9s / %4s %9s / %4s %8s\n' "$(get renderer)" "$lyrics" "$(get bare_cpu)" \
                "$(get visible_cpu)" "$(per "$(get visible_damage_fps)")" "$(get covered_cpu)" "$(per "$(get covered_damage_fps)")" \
                "$(get minimised_cpu)" "$(per "$(get minimised_damage_fps)")" \
                "$(awk -v v="$(get visible_cpu)" -v b="$(get bare_cpu)" 'BEGIN { printf "%.1f", v / (b > 0.001 ? b : 0.001) }')"
        done
    done
    exit 0
fi

echo "== xcb on Xvfb $display (software OpenGL)"
DISPLAY=$display QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$exe" "$seconds" "$large" "$@"
[ "${BENCH_XCB_ONLY:-0}" = 1 ] && exit 0
echo
echo "== offscreen (second column)"
QT_QPA_PLATFORM=offscreen "$exe" "$seconds" "$large" "$@"
