#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer and runs the whole
# suite under them. Any report fails the run: ASan and UBSan halt at the first finding and
# LeakSanitizer checks every test process at its exit.
#
#   scripts/sanitize.sh [build-dir]       default build-asan
#   SANITIZE_JOBS=2 scripts/sanitize.sh   build and test jobs (default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-asan}")
jobs=${SANITIZE_JOBS:-$(nproc)}
here=$(pwd)/scripts

# Set before the build too: gtest_discover_tests runs each test binary as it is built.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Only leaks inside third-party libraries are suppressed; see the file for each one.
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

bash scripts/install-deps.sh test
cmake --preset asan -B "$build" -DQUENDAL_WERROR="${QUENDAL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
