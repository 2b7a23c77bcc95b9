#!/bin/sh
# Packs the built tree into its .deb, then checks the package's fields, its layout and file list,
# its maintainer scripts, the launcher's schemes, the polkit action's program, the core's digest,
# the program's run path, and that the unpacked program answers --version. Arguments: the build
# folder and the project's version.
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
lib=./usr/lib/ostrel-veltra
fonts=../../../fonts/truetype/jetbrains-mono
for entry in \
  $lib/OstrelVeltra $lib/libapp.so $lib/liborvane_api.so $lib/HarbexCore $lib/manifest.json \
  $lib/OstrelVeltraHelperService $lib/OstrelVeltraUpdateInstall \
  ./usr/share/ostrel-veltra/assets/data/GEOSITE.dat \
  ./usr/share/ostrel-veltra/assets/data/GEOIP.metadb \
  ./usr/share/ostrel-veltra/assets/data/GEOIP.dat \
  "./usr/share/ostrel-veltra/assets/fonts/JetBrainsMono-Regular.ttf->$fonts/JetBrainsMono-Regular.ttf" \
  "$lib/assets->../../share/ostrel-veltra/assets" \
  "$lib/data->../../share/ostrel-veltra/data" \
  './usr/bin/OstrelVeltra->../lib/ostrel-veltra/OstrelVeltra' \
  ./usr/share/applications/ostrel-veltra.desktop \
  ./usr/share/icons/hicolor/scalable/apps/ostrel-veltra.svg \
  ./usr/share/icons/hicolor/16x16/apps/ostrel-veltra.png \
  ./usr/share/icons/hicolor/512x512/apps/ostrel-veltra.png \
  ./usr/share/metainfo/net.ostrelveltra.OstrelVeltra.metainfo.xml \
  ./usr/share/polkit-1/actions/net.ostrelveltra.OstrelVeltra.update.policy \
  ./usr/share/man/man1/OstrelVeltra.1.gz \
  ./usr/share/man/man8/OstrelVeltraHelperService.8.gz \
  ./usr/share/doc/ostrel-veltra/copyright \
  ./usr/share/doc/ostrel-veltra/changelog.gz; do
  grep -qxF "$entry" "$work/list" || fail "the package lacks $entry"
done
# Debian's layout: nothing in /opt, no folder of its own outside /usr, no unit of its own (the
# helper registers the one it runs), no copy of the code font and no scheme handlers.
if grep -q '^\./opt\|^\./lib/' "$work/list"; then fail "the package ships $(grep '^\./opt\|^\./lib/' "$work/list" | head -1)"; fi
if grep -v -- '->' "$work/list" | grep -q '\.ttf$\|ostrel-veltra-.*\.desktop'; then
  fail "the package ships $(grep -v -- '->' "$work/list" | grep '\.ttf$\|ostrel-veltra-.*\.desktop' | head -1)"
fi
for script in postinst prerm postrm; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 || fail "the package has no $script"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
# The launcher declares the schemes; the defaults are the desktop's.
grep -qxF 'MimeType=x-scheme-handler/clash;x-scheme-handler/clashmeta;x-scheme-handler/harbex;' \
  "$root/usr/share/applications/ostrel-veltra.desktop" || fail "the launcher declares no schemes"
# The polkit action names the installer where the package puts it.
grep -qF "<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/lib/ostrel-veltra/OstrelVeltraUpdateInstall</annotate>" \
  "$root/usr/share/polkit-1/actions/net.ostrelveltra.OstrelVeltra.update.policy" || fail "the polkit action names another program"
# The core is the one whose digest the manifest (and the helper) holds.
digest="$(sha256sum "$root${lib#.}/HarbexCore" | cut -d' ' -f1)"
grep -q "$digest" "$root${lib#.}/manifest.json" || fail "HarbexCore differs from its manifest"
# The installed program finds the libraries beside itself, not in the build tree.
runpath="$(readelf -d "$root${lib#.}/OstrelVeltra" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
[ "$runpath" = '$ORIGIN' ] || fail "the program's run path is '$runpath'"
answer="$("$root${lib#.}/OstrelVeltra" --version)" || fail "--version exited with $?"
[ "$answer" = "OstrelVeltra $version" ] || fail "--version answered '$answer'"
echo "package ok: $(basename "$deb")"
