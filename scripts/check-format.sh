#!/usr/bin/env bash
# Fails when any C++ file of the host or the service differs from the repository's clang-format
# style, or when a C++ file changed on this branch (or not yet committed) has an if, else, for,
# while or do without braces. Debian's clang-format 14 cannot insert braces (InsertBraces came in
# 15), so clang-tidy's check does that part; it compiles each file it reads, a few seconds a file,
# so it reads only the changed ones, with the compile commands of build/service and build/host.
set -euo pipefail
cd "$(dirname "$0")/.."
cpp=('host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h')
mapfile -t files < <(git ls-files -co --exclude-standard -- "${cpp[@]}")
[ ${#files[@]} -eq 0 ] && { echo "no C++ files to check"; exit 0; }
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"

base="$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)"
status=0
for side in service host; do
    mapfile -t changed < <({ git diff --name-only --diff-filter=d "$base" -- "${cpp[@]}"
                             git ls-files -o --exclude-standard -- "${cpp[@]}"; } | grep "^$side/" | sort -u)
    [ ${#changed[@]} -eq 0 ] && continue
    if [ ! -f "build/$side/compile_commands.json" ]; then
        echo "braces: build/$side has no compile_commands.json (make build-$side); ${#changed[@]} changed files not checked" >&2
        status=1
        continue
    fi
    printf '%s\0' "${changed[@]}" |
        xargs -0 -n 4 -P "${JOBS:-4}" clang-tidy -p "build/$side" --quiet \
            --checks='-*,readability-braces-around-statements' \
            --warnings-as-errors='readability-braces-around-statements' 2>/dev/null || status=1
    [ $status -eq 0 ] && echo "braces: ${#changed[@]} changed files of the $side checked"
done
exit $status
