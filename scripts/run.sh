#!/usr/bin/env bash
# Installs what is missing, builds the dialog and the simulated device into build/, starts
# the device in the background, opens the dialog against it, and stops the device when the
# dialog closes.
#
#   ./scripts/run.sh                 on a desktop
#   xvfb-run -a ./scripts/run.sh     without one (a virtual X display)
#   CMAKE_BUILD_PARALLEL_LEVEL=2 ./scripts/run.sh   build jobs (default every core)
set -euo pipefail
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0*) echo "${0##*/}: CMAKE_BUILD_PARALLEL_LEVEL must be a positive whole number, not '$jobs'" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

# Installed first, so that the xvfb-run suggested below is there when it is needed.
bash scripts/install-deps.sh run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display to open the dialog on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "run: start it from a desktop session, or give it a virtual one: xvfb-run -a ./scripts/run.sh" >&2
  exit 2
fi

build=$(realpath -m "${QUENDAL_BUILD_DIR:-build}")
# Running needs neither the tests nor the benchmarks, nor what they are built with.
cmake --preset default -B "$build" -DQUENDAL_BUILD_TESTS=OFF -DQUENDAL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target quendal quendal-device

log=$(mktemp -t quendal-device.XXXXXX)
device_pid=
stop_device() {
  if [ -n "$device_pid" ] && kill -0 "$device_pid" 2>/dev/null; then
    kill -TERM "$device_pid" 2>/dev/null || true
    wait "$device_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_device EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The device's default address is the dialog's default endpoint.
"$build/device/quendal-device" --quiet >"$log" 2>&1 &
device_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  kill -0 "$device_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening on ' "$log"; then
  echo "run: quendal-device did not start:" >&2
  cat "$log" >&2
  exit 1
fi
url=$(grep -m1 '^listening on ' "$log" | sed 's/^listening on //')
echo "run: simulated device at $url"

# The device just started, whatever endpoint the settings file or the environment names.
"$build/app/quendal" --endpoint "$url"
