#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quendal need.
# Idempotent: does nothing (and says nothing) when every package is already there.
set -euo pipefail

packages=(
  cmake g++ pkg-config ninja-build
  qt6-base-dev
  libcurl4-openssl-dev ca-certificates
  libpugixml-dev
  libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-liberation2
  python3 python3-zeep
  clang libclang-rt-14-dev
  libmodpbase64-dev
)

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
