#!/bin/sh
# Packs the built tree into its .deb, then checks the package's fields and file list, the helper's
# unit for the installed path, the program's run path, and that the unpacked program answers
# --version. Arguments: the build folder and the project's version.
set -eu
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Quick to pack and check: no shared-library scan, a fast compression.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb="$work/OstrelVeltra-$version-linux-amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"

[ "$(dpkg-deb --field "$deb" Package)" = ostrel-veltra ] || fail "Package is $(dpkg-deb --field "$deb" Package)"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb --field "$deb" Version)"
[ "$(dpkg-deb --field "$deb" Architecture)" = amd64 ] || fail "Architecture is $(dpkg-deb --field "$deb" Architecture)"

dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }' >"$work/list"
for entry in \
  ./opt/ostrel-veltra/OstrelVeltra \
  ./opt/ostrel-veltra/libapp.so \
  ./opt/ostrel-veltra/liborvane_api.so \
  ./opt/ostrel-veltra/HarbexCore \
  ./opt/ostrel-veltra/manifest.json \
  ./opt/ostrel-veltra/OstrelVeltraHelperService \
  ./opt/ostrel-veltra/assets/data/GEOSITE.dat \
  ./opt/ostrel-veltra/assets/data/GEOIP.metadb \
  ./opt/ostrel-veltra/assets/data/GEOIP.dat \
  ./lib/systemd/system/OstrelVeltraHelperService@.service \
  ./usr/share/applications/ostrel-veltra.desktop \
  ./usr/share/icons/hicolor/scalable/apps/ostrel-veltra.svg \
  './usr/bin/OstrelVeltra->/opt/ostrel-veltra/OstrelVeltra'; do
  grep -qxF "$entry" "$work/list" || fail "the package lacks $entry"
done
# URL-scheme handlers are written by the program at run time, never packaged.
if grep -q 'ostrel-veltra-.*\.desktop' "$work/list"; then fail "a scheme handler is packaged"; fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
# A template: the instance is the uid of the user the helper serves.
unit="$root/lib/systemd/system/OstrelVeltraHelperService@.service"
grep -qxF 'ExecStart="/opt/ostrel-veltra/OstrelVeltraHelperService" "--owner-sid" "S-1-22-1-%i"' "$unit" ||
  fail "unit: $(cat "$unit")"
grep -qxF 'Type=notify' "$unit" || fail "unit: $(cat "$unit")"
# The unpacked helper takes that command for an instance; started by hand (no service manager to
# report to) it stops right after reading it. A refused owner would fail earlier, and differently.
set -- $(sed -n 's/^ExecStart=//p' "$unit" | sed "s/%i/$(id -u)/; s/\"//g")
[ "$1" = /opt/ostrel-veltra/OstrelVeltraHelperService ] || fail "ExecStart runs $1"
shift
answer="$(env -u NOTIFY_SOCKET -u OV_SERVICE_STATUS_FILE OV_HELPER_TEST_ROOT="$work/helper-root" "$root/opt/ostrel-veltra/OstrelVeltraHelperService" "$@" 2>&1)" &&
  fail "the helper ran without a service manager"
case "$answer" in
  *"not started by a service manager"*) ;;
  *) fail "the helper refused the unit's command: $answer" ;;
esac
# The core is the one whose digest the manifest (and the helper) holds.
digest="$(sha256sum "$root/opt/ostrel-veltra/HarbexCore" | cut -d' ' -f1)"
grep -q "$digest" "$root/opt/ostrel-veltra/manifest.json" || fail "HarbexCore differs from its manifest"
# The installed program finds the libraries beside itself, not in the build tree.
runpath="$(readelf -d "$root/opt/ostrel-veltra/OstrelVeltra" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
[ "$runpath" = '$ORIGIN' ] || fail "the program's run path is '$runpath'"
answer="$("$root/opt/ostrel-veltra/OstrelVeltra" --version)" || fail "--version exited with $?"
[ "$answer" = "OstrelVeltra $version" ] || fail "--version answered '$answer'"
echo "package ok: $(basename "$deb")"
