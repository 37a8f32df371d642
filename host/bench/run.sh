#!/usr/bin/env bash
# Cold start to the client's first paint and memory after start: the host against a bare
# Qt web view serving the same embedded page. Usage: run.sh <build dir>
set -euo pipefail
build_dir=$(realpath "${1:?usage: run.sh <build dir>}")
exec "$(dirname "$0")/../tools/with-xvfb.sh" \
    "$build_dir/bench/korvel_host_bench" "$build_dir/korvel" "$build_dir/bench/korvel_bare_view"
