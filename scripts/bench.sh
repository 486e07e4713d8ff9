#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all, each against its baseline in the same
# run, then prints one table: figure, ours, baseline, ratio, goal, met.
#
#   scripts/bench.sh [build-dir]      default build-bench
#   BENCH_QUICK=1 scripts/bench.sh    fewer rounds and shorter loads, for a smoke run
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-bench}")
bash scripts/install-deps.sh test
cmake --preset bench -B "$build" >/dev/null
benches=(quendal-bench-base64 quendal-bench-read quendal-bench-handler quendal-bench-load quendal-bench-nginx
         quendal-bench-dialog quendal-bench-plant quendal-bench-exporter quendal-bench-trend)
# The gSOAP peer is built only where gSOAP's generators and library are found.
gsoap=
if cmake --build "$build" --target help | grep -q '^quendal-bench-gsoap:'; then
  gsoap=quendal-bench-gsoap
  benches+=("$gsoap")
fi
cmake --build "$build" -j "$(nproc)" --target "${benches[@]}"

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
status=0
# The device runs on one thread by default; the load figure is also taken on four.
runs=(quendal-bench-base64 quendal-bench-read quendal-bench-handler quendal-bench-load "quendal-bench-load --figure=load --threads=4"
      quendal-bench-nginx quendal-bench-dialog quendal-bench-plant quendal-bench-exporter quendal-bench-trend)
[ -n "$gsoap" ] && runs+=("$gsoap")
for run in "${runs[@]}"; do
  read -r -a args <<<"$run"
  b=${args[0]}
  args=("${args[@]:1}")
  if [ -n "${BENCH_QUICK:-}" ]; then
    case "$b" in
      quendal-bench-load) args+=(--rounds=2 --seconds=2) ;;
      quendal-bench-nginx) args+=(--rounds=1 --seconds=2 --idle=300) ;;
      quendal-bench-exporter) args+=(--rounds=3 --scrapes=100) ;;
      *) args+=(--rounds=3) ;;
    esac
  fi
  echo "== $b ${args[*]}"
  # Each benchmark bounds its own time; the timeout only guards against a hang.
  if ! timeout --kill-after=10 600 "$build/bench/$b" "${args[@]}" | tee -a "$rows" | grep -v '^row|'; then
    echo "bench: $b failed" >&2
    status=1
  fi
done
if [ -z "$gsoap" ]; then
  echo "== quendal-bench-gsoap: gSOAP (wsdl2h, soapcpp2, libgsoap-dev) not found, the gSOAP figures are skipped"
fi

echo
echo "Machine: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
echo
echo "| figure | ours | baseline | ratio | goal | met | note |"
echo "|---|---|---|---|---|---|---|"
grep '^row|' "$rows" | awk -F'|' '{ printf "| %s | %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7, $8 }'
exit $status
