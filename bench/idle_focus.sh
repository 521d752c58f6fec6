#!/usr/bin/env bash
# Idle cost of `moravine` with keyboard focus, and whether its start-up woke
# the Secret Service, as a user on a desktop would see it. Run by hand:
#
#   bench/idle_focus.sh build/release/host/moravine [runs] [seconds]
#
# Each run: a private virtual X display (Xvfb) and a private D-Bus session
# (the keyring daemon is D-Bus activatable there, as on a desktop), a fresh
# home (nobody signed in), the window focused once (so the login page's
# first field has keyboard focus), then:
#   - CPU seconds (user + system, /proc/<pid>/stat) and frames rendered
#     (QSG_RENDER_TIMING lines) over the first `seconds` after the focus and
#     over the `seconds` after that (no input at all in either);
#   - whether org.freedesktop.secrets has an owner on the session bus
#     afterwards, and that daemon's resident memory.
# Prints each run and the medians.
set -euo pipefail

exe=$(readlink -f "${1:?usage: idle_focus.sh <moravine executable> [runs] [seconds]}")
runs=${2:-5}
seconds=${3:-30}
tick=$(getconf CLK_TCK)

for tool in Xvfb xdotool dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# One run inside the private D-Bus session; writes "cpu1 frames1 cpu2 frames2
# keyring rss_kib" to $home/result (stdout is shared with the bus's services).
one_run() {
    local display=$1 home=$2
    export DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
        XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=xcb QSG_RENDER_TIMING=1 \
        QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"
    "$exe" >"$home/out.log" 2>"$home/err.log" &
    local pid=$!
    local wid
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Moravine$' | head -n1)
    sleep 2
    xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
    sleep 0.5
    cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    frames() { grep -ci 'frame rendered' "$home/err.log" || true; }
    local c0 f0 c1 f1 c2 f2
    c0=$(cpu); f0=$(frames)
    sleep "$seconds"
    c1=$(cpu); f1=$(frames)
    sleep "$seconds"
    c2=$(cpu); f2=$(frames)
    local owner keyring=no rss=0
    if owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets 2>/dev/null); then
        keyring=yes
        local kpid
        kpid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$(echo $owner)" | awk '{ print $2 }')
        rss=$(awk '/VmRSS/ { print $2 }' "/proc/$kpid/status" 2>/dev/null || echo 0)
        kill "$kpid" 2>/dev/null || true
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$(( c1 - c0 )) $(( f1 - f0 )) $(( c2 - c1 )) $(( f2 - f1 )) $keyring $rss" >"$home/result"
}
export -f one_run
export exe seconds

results=()
for ((i = 1; i <= runs; ++i)); do
    display=":$(( 90 + RANDOM % 400 ))"
    while [ -e "/tmp/.X11-unix/X${display#:}" ]; do display=":$(( 90 + RANDOM % 400 ))"; done
    Xvfb "$display" -screen 0 1600x1000x24 -s 0 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    home=$(mktemp -d)
    dbus-run-session -- bash -c "one_run $display $home" >/dev/null 2>&1 || true
    line=$(cat "$home/result" 2>/dev/null || echo "0 0 0 0 failed 0")
    kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
    rm -rf "$home"
    read -r c1 f1 c2 f2 keyring rss <<<"$line"
    printf 'run %d: first %ss: %.2f s CPU, %d frames; next %ss: %.2f s CPU, %d frames; keyring started: %s (%s KiB)\n' \
        "$i" "$seconds" "$(echo "$c1 / $tick" | bc -l)" "$f1" "$seconds" "$(echo "$c2 / $tick" | bc -l)" "$f2" "$keyring" "$rss"
    results+=("$line")
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { printf '%s\n' "${results[@]}" | awk -v c="$1" '{ print $c }'; }
printf '\nmedians of %d runs: first %ss %.2f s CPU, %s frames; next %ss %.2f s CPU, %s frames; keyring started in %d of %d runs\n' \
    "$runs" "$seconds" "$(echo "$(col 1 | median) / $tick" | bc -l)" "$(col 2 | median)" \
    "$seconds" "$(echo "$(col 3 | median) / $tick" | bc -l)" "$(col 4 | median)" \
    "$(col 5 | grep -c yes || true)" "$runs"
