#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format and the project's .clang-format.
# Usage: scripts/format.sh          formats in place
#        scripts/format.sh --check  lists the files that need formatting and fails if any does
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (Debian package clang-format)"; exit 2; }
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'app/*.cpp' 'app/*.h')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--check" ]; then
    bad=()
    for f in "${files[@]}"; do
        [ -f "$f" ] || continue
        clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
    done
    if [ ${#bad[@]} -gt 0 ]; then
        echo "These files are not formatted (run scripts/format.sh):"
        printf '  %s\n' "${bad[@]}"
        exit 1
    fi
    echo "Formatting: ${#files[@]} files checked, all formatted."
else
    existing=()
    for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
    clang-format --style=file -i "${existing[@]}"
fi
