#!/usr/bin/env bash
# Runs the identity-library test against the real service binary on a free port.
set -euo pipefail
binary="$1"
config="$2"
cd "$(dirname "$0")"
[ -d node_modules/amazon-cognito-identity-js ] || npm ci --no-audit --no-fund >/dev/null
log="$(mktemp)"
"$binary" --config "$config" --port 0 --memory --test-endpoints >"$log" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    sleep 0.1
done
export KORVEL_SERVICE_ORIGIN="$(grep -o 'http://127.0.0.1:[0-9]*' "$log" | head -1)"
export KORVEL_CONFIG="$config"
node --test identity.test.mjs
