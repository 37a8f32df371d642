#!/usr/bin/env bash
# Fails when any C++ file of the host or the service differs from the repository's clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h')
[ ${#files[@]} -eq 0 ] && { echo "no C++ files to check"; exit 0; }
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"
