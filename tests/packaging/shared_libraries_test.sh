#!/bin/bash
# The shared libraries a program loads, against a list of ones it must not: quendal-cli starts
# measurably slower with a shared C++ runtime, and any shared C++ library brings one back.
# Usage: shared_libraries_test.sh PROGRAM PATTERN...   (each an extended regular expression)
set -u
program=$1
shift
if ! loaded=$(ldd "$program" 2>&1); then
  echo "ldd failed on $program: $loaded"
  exit 1
fi
status=0
for pattern in "$@"; do
  if found=$(grep -E "$pattern" <<<"$loaded"); then
    echo "$program loads what it must not ($pattern):"
    echo "$found"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$program loads none of: $*"
exit "$status"
