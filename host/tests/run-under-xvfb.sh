#!/usr/bin/env bash
# Runs the host's tests on a private X display with a notification area, so the real
# window and tray icon can be exercised.
# Usage: run-under-xvfb.sh <build dir> [ctest options...]
set -uo pipefail
build_dir=${1:?usage: run-under-xvfb.sh <build dir> [ctest options...]}
with_xvfb="$(dirname "$0")/../tools/with-xvfb.sh"
# The window and tray tests get a display and notification area of their own: after dozens
# of hosts have come and gone on one display, a click on the tray icon no longer opens its menu.
tray_tests='^HostWindowTest\.'
"$with_xvfb" ctest --test-dir "$build_dir" --output-on-failure -R "$tray_tests" "${@:2}"
tray_status=$?
"$with_xvfb" ctest --test-dir "$build_dir" --output-on-failure -E "$tray_tests" "${@:2}"
other_status=$?
exit $((tray_status || other_status))
