#!/usr/bin/env bash
# Makes docs/trend.png, the README's picture of quendal-trend: the real window under a virtual
# X server, sampling a freshly started quendal-device into which moving values are written.
#
#   scripts/trend-screenshot.sh [build-dir]      default build
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
bash scripts/install-deps.sh test
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target trend_screenshot quendal-device
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/trend/trend_screenshot" docs/trend.png
echo "wrote docs/trend.png"
