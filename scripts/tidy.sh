#!/usr/bin/env bash
# Runs clang-tidy (the root .clang-tidy) over the project's own sources, in parallel, and
# fails on any finding.
#
#   scripts/tidy.sh [BUILDDIR...]   the folders' compile_commands.json (default: build/)
#   scripts/tidy.sh build build-fuzz   also the fuzz targets, which only the fuzz preset builds
#
# A build folder needs configuring only, not building: the headers the sources include from
# it are written when CMake configures, except the bench's gSOAP client, which is generated
# here first where the folder has it. A file is checked once, with the first folder that
# compiles it. What lies under a build folder (the tests' generated layer probes) and
# outside the tree is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
for arg in "$@"; do
  case "$arg" in
    -h | --help)
      sed -n '2,11s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    -*)
      echo "tidy: unknown option '$arg' (build folders or nothing)" >&2
      exit 2
      ;;
  esac
done
[ "$#" -gt 0 ] || set -- build
clang_tidy=${CLANG_TIDY:-clang-tidy-14}
command -v "$clang_tidy" >/dev/null || { echo "tidy: $clang_tidy not found (scripts/install-deps.sh test)" >&2; exit 1; }
builds=()
for b in "$@"; do
  b=$(realpath -m "$b")
  [ -f "$b/compile_commands.json" ] || { echo "tidy: no $b/compile_commands.json (cmake --preset default -B $b)" >&2; exit 1; }
  builds+=("$b")
  # The gSOAP peer includes a client generated at build time, not when CMake configures.
  if cmake --build "$b" --target help 2>/dev/null | grep -q 'quendal_bench_gsoap_sources'; then
    cmake --build "$b" --target quendal_bench_gsoap_sources >/dev/null
  fi
done

# The tree's own top-level folders: nothing under a build folder matches them.
own='(app|bench|cli|client|cmdline|config|device|exporter|fuzz|plant|platform|res|tests|text|trend|variables)'
root=$(pwd -P)
# Pairs of build folder and file, one pair a line.
mapfile -t pairs < <(python3 - "$root" "$own" "${builds[@]}" <<'PY'
import json, os, re, sys
root, own, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
mine = re.compile("^" + re.escape(root) + "/" + own + "/")
seen = set()
for build in builds:
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if mine.match(path) and path not in seen:
            seen.add(path)
            print(build)
            print(path)
PY
)
[ "${#pairs[@]}" -gt 0 ] || { echo "tidy: none of the tree's sources is in ${builds[*]}" >&2; exit 1; }

# Each file's findings are printed together, so that parallel runs do not interleave; xargs
# exits non-zero when any clang-tidy did. The compiler's warnings are the build's to report:
# with -Werror in the folder (CI's) clang-tidy would print them as errors.
filter="^$(printf '%s' "$root" | sed 's/[].[\*^$()+?{}|]/\\&/g')/$own/"
printf '%s\0' "${pairs[@]}" |
  xargs -0 -n 2 -P "$(nproc)" sh -c \
    'log=$(mktemp)
     out=$("$0" -p "$2" --quiet --warnings-as-errors="*" --extra-arg=-Wno-error --header-filter="$1" "$3" 2>"$log")
     rc=$?; [ -z "$out" ] || printf "%s\n" "$out"
     # Its counts of warnings go to stderr; what else it says there (a .clang-tidy it cannot
     # read, a file it cannot parse) matters only when it failed.
     [ "$rc" -eq 0 ] || grep -v "warnings\{0,1\} generated\.$" "$log" >&2
     rm -f "$log"; exit $rc' "$clang_tidy" "$filter" || {
  echo "tidy: clang-tidy found the above (see .clang-tidy)" >&2
  exit 1
}
