#!/usr/bin/env bash
# Runs every test layer, even after one fails, and ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."

layers=(test-format test-client test-service test-host test-e2e)
failed=()
for layer in "${layers[@]}"; do
  echo "=== $layer"
  if make --no-print-directory "$layer"; then echo "=== $layer: passed"; else failed+=("$layer"); echo "=== $layer: FAILED"; fi
done

if [ ${#failed[@]} -eq 0 ]; then
  echo "SUMMARY: all ${#layers[@]} test layers passed (${layers[*]})"
else
  echo "SUMMARY: ${#failed[@]} of ${#layers[@]} test layers failed: ${failed[*]}"
  exit 1
fi
