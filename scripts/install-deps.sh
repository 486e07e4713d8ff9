#!/usr/bin/env bash
# Installs the Debian packages that Quendal needs, for one purpose:
#
#   scripts/install-deps.sh run      building and running the dialog, the CLI and the device
#   scripts/install-deps.sh package  that, and what building the Debian package needs
#   scripts/install-deps.sh test     both, and what the tests, sanitizers, fuzzers, benchmarks,
#                                    the format and tidy checks and the package's checks need
#                                    (the default)
#
# Idempotent: does nothing (and says nothing) when every package is already there.
set -euo pipefail

run_packages=(
  cmake g++ pkg-config ninja-build
  qt6-base-dev
  libcurl4-openssl-dev ca-certificates
  libpugixml-dev
  libboost-dev
  # the JSON lines of quendal-cli (header-only)
  nlohmann-json3-dev
  # the settings file (TOML) and the tag lists it imports (CSV)
  libtomlplusplus-dev libcsv-dev
  # https: the device's, and the client's TLS session check, CA store and certificate details
  libssl-dev
  # the CRC-32 of the device's state file
  zlib1g-dev
  fonts-dejavu-core fonts-liberation2
  # xvfb-run, for a dialog on a machine without a display
  xvfb xauth
  # the trend window's chart (its CMake package needs the OpenGL module's, which it does not pull in)
  qt6-charts-dev libqt6opengl6-dev
)
package_packages=(
  # dpkg-buildflags, and dpkg-shlibdeps for the package's Depends (which needs file)
  dpkg-dev file
)
test_packages=(
  libgtest-dev libgmock-dev
  # the tests' own CA, certificates and https server
  openssl
  # the independent SOAP client of the interoperability test
  python3 python3-zeep
  # libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # the base64 baseline of the benchmarks
  libmodpbase64-dev
  # the csv reader that reads the trend window's export back
  libcsv-dev
  # the device's baseline server and the load generator of the benchmarks
  nginx-light wrk
  # the gSOAP client of the benchmarks, generated from the device's WSDL (the generators, its library)
  gsoap libgsoap-dev
  clang-format-14 clang-tidy-14
  # the package's checks: lintian, the desktop entry, the manual pages, the completions
  lintian desktop-file-utils man-db groff-base bash-completion
  # the exporter's checks: promtool and a Prometheus server that scrapes it, systemd-analyze for
  # its unit
  prometheus systemd
)

purpose=${1:-test}
case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  -h | --help)
    sed -n '2,8s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "install-deps: unknown purpose '$purpose' (run, package or test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
