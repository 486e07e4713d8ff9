#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
#   ./scripts/test.sh                   into build/ (QUENDAL_BUILD_DIR for another folder)
#   QUENDAL_WERROR=ON ./scripts/test.sh warnings are errors (as in CI)
#   CMAKE_BUILD_PARALLEL_LEVEL=2 ./scripts/test.sh   build and test jobs (default every core)
set -euo pipefail
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0*) echo "${0##*/}: CMAKE_BUILD_PARALLEL_LEVEL must be a positive whole number, not '$jobs'" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
build=$(realpath -m "${QUENDAL_BUILD_DIR:-build}")
cmake --preset default -B "$build" -DQUENDAL_WERROR="${QUENDAL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs"
