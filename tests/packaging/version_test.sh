#!/usr/bin/env bash
# Every program says the project's version, as "NAME VERSION" on one line, and the package's
# changelog starts with an entry for it:
#   version_test.sh VERSION CHANGELOG PROGRAM...
set -uo pipefail
version=$1
changelog=$2
shift 2
failures=0
for program in "$@"; do
  name=$(basename "$program")
  got=$(QT_QPA_PLATFORM=offscreen timeout 30 "$program" --version 2>/dev/null)
  status=$?
  if [[ $status -ne 0 || $got != "$name $version" ]]; then
    echo "FAIL: $name --version printed \"$got\" (exit $status), expected \"$name $version\"" >&2
    failures=$((failures + 1))
  fi
done
first=$(head -n 1 "$changelog")
if [[ $first != "quendal ($version) "* ]]; then
  echo "FAIL: the changelog's latest entry is \"$first\", not one for version $version" >&2
  failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "version $version everywhere"
[[ $failures -eq 0 ]]
