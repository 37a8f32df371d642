#!/usr/bin/env bash
# Runs a command on a private X display that has a notification area (trayer), then
# stops both. Exit code = the command's. Usage: with-xvfb.sh <command> [args...]
set -euo pipefail

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
        display=":${n}"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
trayer_pid=""
cleanup() {
    [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=$display
# No session bus: the tray icon then uses the X notification area that trayer provides.
unset DBUS_SESSION_BUS_ADDRESS
trayer --edge top --align right --widthtype pixel --width 200 --height 32 \
    >"$work/trayer.log" 2>&1 &
trayer_pid=$!
sleep 1

# The web engine's sandbox cannot run as root, which is how the tests run here.
export QTWEBENGINE_DISABLE_SANDBOX=1
"$@"
