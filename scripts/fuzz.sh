#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time.
# Fails when a target crashes or reports; the input that did it is left in the build
# directory as <target>-crash-*, -leak-* or -timeout-*.
#
#   scripts/fuzz.sh [build-dir]          default build-fuzz
#   FUZZ_SECONDS=600 scripts/fuzz.sh     run each target longer (default 60)
#   FUZZ_TARGETS="base64-decode reader"  run only these
#
# The targets whose code has vector paths run again at each narrower width
# (QUENDAL_SIMD_CAP), a third of the time each, so that every path is fuzzed on a machine
# that has the widest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-fuzz}")
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
all_targets=(base64-decode reader soap-handler soap-shortcut serializer http-framing)
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"

bash scripts/install-deps.sh test
cmake --preset fuzz -B "$build" -DQUENDAL_WERROR="${QUENDAL_WERROR:-OFF}" >/dev/null

build_targets=()
for t in "${targets[@]}"; do build_targets+=("quendal-fuzz-$t"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
narrower_widths() {
  case $1 in
    base64-decode) echo "avx2 ssse3 none" ;;
    reader) echo "avx2 none" ;;
  esac
}

failed=()
runs=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  for cap in widest $(narrower_widths "$t"); do
    run=$t time=$seconds capped=()
    if [ "$cap" != widest ]; then run=$t-$cap time=$(((seconds + 2) / 3)) capped=("QUENDAL_SIMD_CAP=$cap"); fi
    echo "fuzz: $run for ${time}s"
    runs=$((runs + 1))
    # The seeds stay read-only in the tree; what the run finds grows in the build directory.
    # -max_total_time bounds the run, timeout(1) bounds a run that hangs outside it.
    if ! env "${capped[@]}" timeout --kill-after=10 $((time + 60)) \
        "$build/fuzz/quendal-fuzz-$t" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build/$run-" "$corpus" "fuzz/corpus/$t" >"$build/fuzz-$run.log" 2>&1; then
      echo "fuzz: $run FAILED; see $build/fuzz-$run.log" >&2
      tail -40 "$build/fuzz-$run.log" >&2
      failed+=("$run")
    else
      grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$run.log" | tr '\n' ' '
      echo
    fi
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets clean ($runs runs)"
