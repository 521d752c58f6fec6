#!/usr/bin/env bash
# The music-video page against the mpv program on the platform users have:
# a private virtual X display (Xvfb, 1400 x 900, 24 bits), the xcb platform,
# Mesa's software OpenGL (llvmpipe). Makes a 30 s 1280x720 H.264 file with
# AAC sound (ffmpeg), then runs bench_music_video --page-vs-mpv on it twice:
# with Qt Quick's OpenGL renderer and with its software renderer
# (QT_QUICK_BACKEND=software). Run by hand, never by CI:
#
#   bench/run_music_video_bench.sh build/rel [display number, default 69]
#
# BENCH_PAGE_RUNS (default 3) and BENCH_PAGE_SECONDS (default 25) go to the
# program; BENCH_RENDERERS="gl software" picks the columns.
set -euo pipefail

build=$(readlink -f "${1:?usage: run_music_video_bench.sh <build dir> [display number]}")
number=${2:-69}
exe=$build/bench/bench_music_video
[ -x "$exe" ] || { echo "missing: $exe (build the bench_music_video target)" >&2; exit 1; }
for tool in Xvfb mpv ffmpeg; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
if [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; then
    echo "display :$number is taken" >&2
    exit 1
fi

video=/tmp/bench_music_video_720p30.mp4
if [ ! -s "$video" ]; then
    ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart \
        -shortest -y "$video"
fi

# The screen saver off (-s 0): ten minutes without input would cover the window.
Xvfb ":$number" -screen 0 1400x900x24 -s 0 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done

for renderer in ${BENCH_RENDERERS:-gl software}; do
    echo "== Qt Quick $renderer renderer, xcb on Xvfb :$number (Mesa llvmpipe)"
    if [ "$renderer" = software ]; then
        DISPLAY=:$number QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software \
            "$exe" --page-vs-mpv "$video"
    else
        DISPLAY=:$number QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$exe" --page-vs-mpv "$video"
    fi
    echo
done
