#!/usr/bin/env bash
# Runs the host's tests on a private X display with a notification area, so the real
# window and tray icon can be exercised.
# Usage: run-under-xvfb.sh <build dir> [ctest options...]
set -euo pipefail
build_dir=${1:?usage: run-under-xvfb.sh <build dir> [ctest options...]}
exec "$(dirname "$0")/../tools/with-xvfb.sh" ctest --test-dir "$build_dir" --output-on-failure "${@:2}"
