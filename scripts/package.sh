#!/usr/bin/env bash
# Builds the Debian package from scratch and prints its path:
#
#   scripts/package.sh [BUILDDIR]       a Release build in BUILDDIR (default build-deb/), no
#                                       tests or benchmarks, then cpack -G DEB there
#   sudo apt install ./build-deb/quendal_<version>_<arch>.deb
#
# The compiler flags are Debian's own (dpkg-buildflags, all hardening on); QUENDAL_WERROR=ON
# makes a warning fail the build, as in CI. Only the path of the .deb goes to stdout.
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,9s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package >&2
build=$(realpath -m "${1:-build-deb}")

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake takes CXXFLAGS and LDFLAGS from the environment on the first configure; the
# preprocessor flags (_FORTIFY_SOURCE) go with the compiler's.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDAL_BUILD_TESTS=OFF \
  -DQUENDAL_BUILD_BENCHMARKS=OFF -DQUENDAL_WERROR="${QUENDAL_WERROR:-OFF}" \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >&2
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
rm -f "$build"/quendal_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/quendal_*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack made no package in $build" >&2; exit 1; }
echo "${debs[0]}"
