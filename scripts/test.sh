#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
#   ./scripts/test.sh                   into build/ (QUENDAL_BUILD_DIR for another folder)
#   QUENDAL_WERROR=ON ./scripts/test.sh warnings are errors (as in CI)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
build=$(realpath -m "${QUENDAL_BUILD_DIR:-build}")
cmake --preset default -B "$build" -DQUENDAL_WERROR="${QUENDAL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
