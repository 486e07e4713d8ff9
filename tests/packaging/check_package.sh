#!/usr/bin/env bash
# Checks a built Debian package as a user would meet it:
#   check_package.sh quendal_VERSION_ARCH.deb
# its fields and files, lintian, then the programs unpacked into a throwaway folder: no path
# into a build tree, stripped, --version, the installed device answering the installed CLI
# on a free loopback port, the desktop entry, the manual pages and the completions.
set -uo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() { command -v "$1" >/dev/null || { echo "check_package: $1 is missing (scripts/install-deps.sh test)" >&2; exit 1; }; }
for tool in dpkg-deb lintian desktop-file-validate readelf man groff timeout; do need "$tool"; done

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
arch=$(field Architecture)
[[ $(field Package) == quendal ]] || fail "package name is \"$(field Package)\""
[[ $(basename "$deb") == "quendal_${version}_${arch}.deb" ]] || fail "file name $(basename "$deb") is not quendal_${version}_${arch}.deb"
for name in Maintainer Section Description Installed-Size; do
  [[ -n $(field "$name") ]] || fail "no $name field"
done
depends=$(field Depends)
# pugixml and toml++ are linked in (see QUENDAL_STATIC_CXX_RUNTIME); libstdc++ stays for the
# programs with a Qt window.
for library in libc6 libstdc++6 libcurl4 libqt6widgets6 libssl3 zlib1g; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
for library in libpugixml1v5 libtomlplusplus3; do
  [[ $depends != *"$library"* ]] || fail "Depends has $library, which the programs link in: $depends"
done
echo "quendal $version $arch; Depends: $depends"

# The files.
listing=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/quendal /usr/bin/quendal-cli /usr/bin/quendal-device /usr/bin/quendal-exporter /usr/bin/quendal-trend \
  /usr/lib/systemd/system/quendal-exporter.service /usr/share/man/man1/quendal-exporter.1.gz \
  /usr/share/bash-completion/completions/quendal-exporter \
  /usr/share/applications/quendal.desktop /usr/share/applications/quendal-trend.desktop \
  /usr/share/icons/hicolor/16x16/apps/quendal.png /usr/share/icons/hicolor/32x32/apps/quendal.png \
  /usr/share/man/man1/quendal.1.gz /usr/share/man/man1/quendal-cli.1.gz /usr/share/man/man1/quendal-device.1.gz \
  /usr/share/man/man1/quendal-trend.1.gz /usr/share/bash-completion/completions/quendal-trend \
  /usr/share/bash-completion/completions/quendal /usr/share/bash-completion/completions/quendal-cli \
  /usr/share/bash-completion/completions/quendal-device \
  /usr/share/doc/quendal/copyright /usr/share/doc/quendal/changelog.gz; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done
stray=$(grep -v -E '^/$|^/usr(/|$)' <<<"$listing")
[[ -z $stray ]] || fail "files outside /usr: $stray"

# lintian: errors fail the check; its other tags are shown.
echo "lintian:"
lintian --fail-on error --display-info "$deb"
[[ $? -eq 0 ]] || fail "lintian reports errors"

root=$(mktemp -d)
device_pid=""
cleanup() {
  [[ -n $device_pid ]] && kill "$device_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
dpkg -x "$deb" "$root" || { fail "dpkg -x failed"; exit 1; }
bin=$root/usr/bin

for program in quendal quendal-cli quendal-device quendal-exporter quendal-trend; do
  dynamic=$(readelf -d "$bin/$program")
  grep -qE 'RPATH|RUNPATH' <<<"$dynamic" && fail "$program has a library path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
  readelf -S "$bin/$program" | grep -qE '\.(symtab|debug_info)' && fail "$program is not stripped"
  got=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 30 "$bin/$program" --version 2>/dev/null)
  [[ $got == "$program $version" ]] || fail "installed $program --version printed \"$got\", expected \"$program $version\""
done

# The installed device on a free loopback port, read and written through the installed CLI.
out=$root/device.out
"$bin/quendal-device" --listen 127.0.0.1:0 --quiet >"$out" 2>"$root/device.err" &
device_pid=$!
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$out")
  [[ -n $url ]] && break
  kill -0 "$device_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $url ]]; then
  fail "the installed device did not say where it listens: $(cat "$out" "$root/device.err")"
else
  cli=("$bin/quendal-cli" --endpoint "$url" --timeout 5)
  (
    export XDG_CONFIG_HOME=$root/config
    timeout 30 "${cli[@]}" write --type string --offset 3 --value 'from the package' &&
      got=$(timeout 30 "${cli[@]}" read --type string --offset 3) &&
      [[ $got == "from the package" ]] && echo "the installed CLI wrote and read \"$got\" at $url"
  ) || fail "the installed CLI could not write and read back through $url"
  kill -TERM "$device_pid"
  for _ in $(seq 100); do
    kill -0 "$device_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$device_pid" 2>/dev/null; then
    fail "the installed device did not stop on SIGTERM"
  else
    wait "$device_pid"
    status=$?
    [[ $status -eq 0 ]] || fail "the installed device exited with $status on SIGTERM"
  fi
  device_pid=""
fi

# The desktop entry, the manual pages, the completions.
desktop=$(desktop-file-validate "$root/usr/share/applications/quendal.desktop" \
  "$root/usr/share/applications/quendal-trend.desktop" 2>&1) && [[ -z $desktop ]] ||
  fail "desktop-file-validate: $desktop"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man -l $(basename "$page"): $warnings"
done
bash "$here/completion_test.sh" "$root/usr/share/bash-completion/completions" \
  "$bin/quendal" "$bin/quendal-cli" "$bin/quendal-device" "$bin/quendal-exporter" "$bin/quendal-trend" || fail "the installed completions"
# The unit is shipped, not enabled: no maintainer script of the package could enable it.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE 'postinst|preinst' && fail "the package has maintainer scripts"
bash "$here/systemd_unit_test.sh" "$root/usr/lib/systemd/system/quendal-exporter.service" "$bin/quendal-exporter" ||
  fail "the installed systemd unit"

if [[ $failures -ne 0 ]]; then
  echo "check_package: $failures failures in $(basename "$deb")" >&2
  exit 1
fi
echo "check_package: $(basename "$deb") is complete and works installed"
