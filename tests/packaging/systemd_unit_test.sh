#!/usr/bin/env bash
# The exporter's systemd unit as systemd reads it, with the exporter of this build in its
# ExecStart: no warning, a command line the exporter takes, and an [Install] section so that
# a user can enable it (the package enables nothing itself):
#   systemd_unit_test.sh UNIT QUENDAL_EXPORTER
set -uo pipefail
unit=$1
exporter=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == /usr/bin/quendal-exporter\ * ]] || fail "ExecStart is \"$exec_start\""
sed "s|^ExecStart=/usr/bin/quendal-exporter|ExecStart=$exporter|" "$unit" >"$dir/quendal-exporter.service"
said=$(systemd-analyze verify --man=no "$dir/quendal-exporter.service" 2>&1)
[[ $? -eq 0 && -z $said ]] || fail "systemd-analyze verify: $said"
grep -qx 'WantedBy=multi-user.target' "$unit" || fail "no WantedBy in [Install]"

# Its options are the exporter's: with a settings file that is not there, the error is about
# the file, not the command line.
read -r -a words <<<"${exec_start#/usr/bin/quendal-exporter }"
for ((i = 0; i < ${#words[@]}; i++)); do
  [[ ${words[i]} == --config ]] && words[i + 1]=$dir/missing.toml
done
err=$(timeout 10 "$exporter" "${words[@]}" 2>&1 >/dev/null)
status=$?
[[ $status -eq 2 && $err == *missing.toml* && $err != *Try* ]] ||
  fail "the exporter with the unit's options exited $status: $err"

[[ $failures -eq 0 ]] && echo "the systemd unit verifies and its command line is the exporter's"
[[ $failures -eq 0 ]]
