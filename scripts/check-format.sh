#!/usr/bin/env bash
# Fails when any C++ file of the host or the service differs from the repository's clang-format
# style, or when a line of C++ changed on this branch (or not yet committed) has an if, else, for,
# while or do without braces. Debian's clang-format 14 cannot insert braces (InsertBraces came in
# 15), so clang-tidy's check does that part; it compiles each file it reads, a few seconds a file,
# so it reads only the changed files, with the compile commands of build/service and build/host,
# and reports only on their changed lines, so older code is held to it when it is next touched.
set -euo pipefail
cd "$(dirname "$0")/.."
cpp=('host/*.cpp' 'host/*.h' 'service/*.cpp' 'service/*.h')
mapfile -t files < <(git ls-files -co --exclude-standard -- "${cpp[@]}")
[ ${#files[@]} -eq 0 ] && { echo "no C++ files to check"; exit 0; }
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"

base="$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)"
# clang-tidy's line filter: the added lines of each changed file, and new files whole.
filter="$({ git diff -U0 --no-color "$base" -- "${cpp[@]}"
            git ls-files -o --exclude-standard -- "${cpp[@]}" | sed 's/^/new /'; } | awk '
    /^new / { ranges[$2] = ""; whole[$2] = 1; next }
    /^\+\+\+ / { file = substr($2, 3); next }
    /^@@ / {
        match($0, /\+[0-9]+(,[0-9]+)?/)
        n = split(substr($0, RSTART + 1, RLENGTH - 1), part, ",")
        count = n > 1 ? part[2] : 1
        if (count > 0) {
            ranges[file] = ranges[file] (ranges[file] == "" ? "" : ",") "[" part[1] "," part[1] + count - 1 "]"
        }
    }
    END {
        for (f in ranges) {
            if (!whole[f] && ranges[f] == "") continue
            printf "%s{\"name\":\"%s\"%s}", (i++ ? "," : ""), f, whole[f] ? "" : ",\"lines\":[" ranges[f] "]"
        }
    }')"
status=0
for side in service host; do
    mapfile -t changed < <(grep -o "\"name\":\"$side/[^\"]*\"" <<<"$filter" | cut -d'"' -f4)
    [ ${#changed[@]} -eq 0 ] && continue
    if [ ! -f "build/$side/compile_commands.json" ]; then
        echo "braces: build/$side has no compile_commands.json (make build-$side); ${#changed[@]} changed files not checked" >&2
        status=1
        continue
    fi
    if printf '%s\0' "${changed[@]}" |
        xargs -0 -n 4 -P "${JOBS:-4}" clang-tidy -p "build/$side" --quiet --line-filter="[$filter]" \
            --checks='-*,readability-braces-around-statements' \
            --warnings-as-errors='readability-braces-around-statements' 2>/dev/null; then
        echo "braces: the changed lines of ${#changed[@]} files of the $side checked"
    else
        status=1
    fi
done
exit $status
