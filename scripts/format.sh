#!/usr/bin/env bash
# Formats every tracked C/C++ file against the tree's .clang-format (Debian's clang-format 14).
#
# Usage:
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists each unformatted file and fails if there is one
set -euo pipefail
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1-} in -h | --help) usage; exit 0 ;; esac
if [ $# -gt 1 ] || { [ $# -eq 1 ] && [ "$1" != --check ]; }; then
    echo "$(basename "$0"): unexpected argument '${*: -1}'" >&2
    usage >&2
    exit 2
fi
cd "$(dirname "$0")/.."

# The version is pinned: another clang-format may lay out the same code differently.
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "clang-format-14 is missing: run scripts/setup.sh" >&2
    exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inl')
if [ "${1:-}" != "--check" ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 "$format" -i
    exit 0
fi

# Batches, not a process per file: each start of clang-format costs about a third of a second. Its
# complaints begin "<file>:<line>:<column>: error:"; the files are what is listed.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 100 "$format" --dry-run --Werror > "$report" 2>&1 ||
        status=$?
unformatted=$(sed -nE 's/^(.+):[0-9]+:[0-9]+: error: .*/\1/p' "$report" | sort -u)
if [ -n "$unformatted" ]; then
    echo "Not formatted (run scripts/format.sh):"
    echo "$unformatted" | sed 's/^/  /'
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "clang-format failed:" >&2
    cat "$report" >&2
    exit 2
fi
echo "Formatting: all ${#files[@]} C/C++ files match .clang-format"
