#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format and the project's .clang-format.
# Usage: scripts/format.sh          formats in place
#        scripts/format.sh --check  lists the files that need formatting and fails if any does
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (Debian package clang-format)"; exit 2; }
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'app/*.cpp' 'app/*.h')
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--check" ]; then
    # Many files per clang-format process, one process per processor; each file that needs
    # formatting gives an error line that starts with its name.
    status=0
    out=$(printf '%s\0' "${existing[@]}" | xargs -0 -n 32 -P "$(nproc)" clang-format --style=file --dry-run \
        --Werror 2>&1) || status=$?
    mapfile -t bad < <(grep -E '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$out" |
        cut -d: -f1 | sort -u)
    if [ ${#bad[@]} -gt 0 ]; then
        echo "These files are not formatted (run scripts/format.sh):"
        printf '  %s\n' "${bad[@]}"
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "$out"
        exit 1
    fi
    echo "Formatting: ${#existing[@]} files checked, all formatted."
else
    clang-format --style=file -i "${existing[@]}"
fi
