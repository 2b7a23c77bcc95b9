#!/bin/sh
# Installs a built package in a clean Debian 12 chroot (debootstrap bookworm, Debian's mirror) with
# `apt-get install ./the.deb`, starts it under xvfb-run with a fresh home folder, registers the
# helper's unit as the program does, purges the package and its dependencies, and checks that the
# chroot is then as it was before the install. Runs as root; the chroot lives in .chroot of the
# tree and is removed at the end. Here 80 to 200 s (the bootstrap and the dependencies' download most of it). Argument: the .deb.
set -eu
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
tree="$(cd "$(dirname "$0")/../.." && pwd)"
chroot="$tree/.chroot/bookworm"
mirror="${OV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" = 0 ] || { echo "chroot_check: needs root (debootstrap, mounts)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "chroot_check: needs debootstrap (scripts/install-deps)" >&2; exit 1; }

cleanup() {
  for m in proc dev/pts dev sys; do umount "$chroot/$m" 2>/dev/null || true; done
  rm -rf "$tree/.chroot"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
in_root() { chroot "$chroot" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

start=$(date +%s)
rm -rf "$tree/.chroot"
mkdir -p "$tree/.chroot"
debootstrap --variant=minbase bookworm "$chroot" "$mirror" >"$tree/.chroot/debootstrap.log" 2>&1 ||
  { tail -20 "$tree/.chroot/debootstrap.log" >&2; fail "debootstrap"; }
mount -t proc proc "$chroot/proc"
mount --bind /dev "$chroot/dev"
mount --bind /dev/pts "$chroot/dev/pts"
mount -t sysfs sys "$chroot/sys"
cp /etc/resolv.conf "$chroot/etc/resolv.conf"
# The test's own tools and user, before the picture of the system is taken.
in_root apt-get update -qq >/dev/null
in_root apt-get install -y -qq --no-install-recommends xvfb xauth systemd >/dev/null 2>&1 || fail "installing the test's tools"
in_root useradd --create-home tester

# The package's dependencies from Debian's mirror first: what their own maintainer scripts leave
# (system users, generated certificates) is theirs, and the comparison is of this package alone.
in_root apt-get satisfy -y -q "$(dpkg-deb -f "$deb" Depends), $(dpkg-deb -f "$deb" Recommends)" \
  >"$tree/.chroot/dependencies.log" 2>&1 || { tail -20 "$tree/.chroot/dependencies.log" >&2; fail "installing the dependencies"; }

# The system as files (kind, owner, size of all but folders, whose size never shrinks) and the
# contents of /etc, and as packages; volatile parts left out.
cat >"$chroot/tmp/snapshot" <<'SNAPSHOT'
#!/bin/sh
set -e
walk() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/cache \
    -o -path /var/lib/apt -o -path /var/log -o -path /var/lib/dpkg -o -path /home/tester -o -path /root \) -prune \
    -o "$@"
}
{
  walk -type d -printf '%M %u %g %p\n'
  walk ! -type d -printf '%M %u %g %s %p\n'
  find /etc -xdev -type f -exec md5sum {} +
} | LC_ALL=C sort
dpkg-query -W -f '${Package} ${Version} ${Status}\n'
SNAPSHOT
snapshot() { in_root sh /tmp/snapshot >"$1"; }
snapshot "$tree/.chroot/before"

cp "$deb" "$chroot/tmp/"
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >"$tree/.chroot/install.log" 2>&1 ||
  { tail -30 "$tree/.chroot/install.log" >&2; fail "apt-get install ./$(basename "$deb")"; }
in_root dpkg-query -W -f '${Status}\n' ostrel-veltra | grep -q "install ok installed" || fail "not installed"

# A first start with a fresh home: it waits on the consent page, writes no scheme handler and
# makes no default of its own; ended by its pid.
in_root su tester -c 'cd && rm -rf ~/.config ~/.local && OstrelVeltra --version && { OstrelVeltra --help >/dev/null; }' ||
  fail "--version or --help without a display"
in_root su tester -c 'cd && (xvfb-run -a OstrelVeltra >~/program.log 2>&1 & echo $! >~/program.pid)'
pid="$(cat "$chroot/home/tester/program.pid")"
for _ in $(seq 1 600); do
  # Its data folder made: the start reached the consent page's store.
  [ -n "$(ls -A "$chroot/home/tester/.local/share" 2>/dev/null | grep -vx applications)" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
in_root pgrep -u tester -x OstrelVeltra >/dev/null || { cat "$chroot/home/tester/program.log" >&2; fail "the program did not keep running"; }
[ -z "$(ls "$chroot/home/tester/.local/share/applications" 2>/dev/null)" ] || fail "the start wrote launchers: $(ls "$chroot/home/tester/.local/share/applications")"
[ ! -e "$chroot/home/tester/.config/mimeapps.list" ] || fail "the start wrote mimeapps.list"
for p in $(in_root pgrep -u tester); do kill "$p" 2>/dev/null || true; done
for _ in $(seq 1 100); do in_root pgrep -u tester >/dev/null || break; sleep 0.1; done
for p in $(in_root pgrep -u tester); do kill -9 "$p" 2>/dev/null || true; done

# The helper's registration as the program makes it for TUN mode with systemd: its unit in
# /etc/systemd/system, enabled. Removing the package must take it away.
cat >"$chroot/etc/systemd/system/OstrelVeltraHelperService.service" <<UNIT
[Unit]
Description=OstrelVeltraHelperService

[Service]
Type=notify
ExecStart="/usr/lib/ostrel-veltra/OstrelVeltraHelperService" "--owner-sid" "S-1-22-1-1000"

[Install]
WantedBy=multi-user.target
UNIT
in_root systemctl enable OstrelVeltraHelperService.service >/dev/null 2>&1 || fail "enabling the helper's unit"

in_root apt-get purge -y -q ostrel-veltra >"$tree/.chroot/purge.log" 2>&1 || { tail -30 "$tree/.chroot/purge.log" >&2; fail "purge"; }
rm -f "$chroot/tmp/$(basename "$deb")"
snapshot "$tree/.chroot/after"
if ! diff -u "$tree/.chroot/before" "$tree/.chroot/after" >&2; then fail "the purge left the system changed (above)"; fi
echo "chroot_check: installed, started and purged $(basename "$deb") in a clean bookworm chroot in $(( $(date +%s) - start )) s; the system is as it was"
