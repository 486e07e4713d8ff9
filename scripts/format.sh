#!/usr/bin/env bash
# Formats the tracked C++ sources with the root .clang-format, or checks that they are.
#
#   scripts/format.sh           rewrite every file that is not formatted
#   scripts/format.sh --check   change nothing; list what is not formatted and fail (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fix
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  -h | --help)
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "format: unknown option '$1' (--check or nothing)" >&2
    exit 2
    ;;
esac
clang_format=${CLANG_FORMAT:-clang-format-14}
command -v "$clang_format" >/dev/null || { echo "format: $clang_format not found (scripts/install-deps.sh test)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "$mode" = fix ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
if ! "$clang_format" --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "format: these files are not formatted (scripts/format.sh fixes them):" >&2
  for f in "${files[@]}"; do
    "$clang_format" --dry-run --Werror "$f" 2>/dev/null || echo "  $f" >&2
  done
  exit 1
fi
