#!/bin/sh
# Lints a built package as a distribution reviewer would (lintian -I -E --pedantic): an error or a
# warning fails, unless the package's own override (with its reason) keeps it; then compares the
# package's file list with file_list.txt beside this script. Argument: the .deb.
set -eu
deb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# lintian's own exit code only counts errors; warnings are judged here.
lintian -I -E --pedantic --show-overrides --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -q '^[EW]: ' "$work/lintian"; then
  echo "FAIL: lintian reports $(grep -c '^[EW]: ' "$work/lintian") errors or warnings without an override" >&2
  exit 1
fi
if grep -q '^internal error\|^lintian: ' "$work/lintian"; then
  echo "FAIL: lintian did not finish" >&2
  exit 1
fi

# The AppStream metadata as software centres read it (no network: the screenshots are not fetched).
dpkg-deb -x "$deb" "$work/root"
for metainfo in "$work"/root/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net --pedantic "$metainfo" || { echo "FAIL: $metainfo is not valid AppStream" >&2; exit 1; }
done

dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }' | LC_ALL=C sort >"$work/list"
if ! diff -u "$here/file_list.txt" "$work/list"; then
  echo "FAIL: the package's files differ from tests/package/file_list.txt (above: - expected, + packaged)" >&2
  exit 1
fi
echo "lint_check: $(basename "$deb"): no lintian error or warning, $(wc -l <"$work/list") entries as listed"
