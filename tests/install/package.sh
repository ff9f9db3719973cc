#!/bin/sh
# Builds the Debian package, installs it with apt, starts /usr/bin/penwicket
# with a fresh home folder, changes a setting from its menu and checks that
# the setting lands in ~/.config/penwicket and nothing in /usr/bin; then
# removes the package. Needs root (it installs); skipped otherwise.
# usage: package.sh <build folder>
set -eu
[ "$(id -u)" = 0 ] || { echo "not root: skipped"; exit 77; }
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/desktop.sh"
WORK=$(mktemp -d)
(cd "$BUILD" && cpack -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) ||
    { cat "$WORK/cpack.log"; exit 1; }
DEB=$(ls "$WORK"/pkg/penwicket_*_amd64.deb)
case "$(basename "$DEB")" in
penwicket_[0-9]*_amd64.deb) ;;
*) echo "FAIL: package name $(basename "$DEB")"; exit 1 ;;
esac
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes"
echo "Depends: $DEPENDS"
for need in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libc6; do
    echo "$DEPENDS" | grep -q "$need" || { echo "FAIL: no dependency on $need"; exit 1; }
done

DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$DEB" >"$WORK/apt.log" 2>&1 ||
    { cat "$WORK/apt.log"; exit 1; }
remove() { DEBIAN_FRONTEND=noninteractive apt-get purge -y penwicket >"$WORK/remove.log" 2>&1; }
trap 'remove; cleanup' EXIT INT TERM
[ -x /usr/bin/penwicket ] || { echo "FAIL: /usr/bin/penwicket not installed"; exit 1; }
# The relay's service: installed, its config a conffile, not enabled, and the
# unit as installed passes systemd's own check (man page included).
UNIT=/usr/lib/systemd/system/penwicket-portal.service
[ -f "$UNIT" ] && [ -f /etc/penwicket/portal.ini ] || { echo "FAIL: service files missing"; exit 1; }
dpkg-query --showformat='${Conffiles}' --show penwicket | grep -q "/etc/penwicket/portal.ini" ||
    { echo "FAIL: portal.ini is not a conffile"; exit 1; }
if ls /etc/systemd/system/*.wants/penwicket-portal.service >/dev/null 2>&1; then
    echo "FAIL: the service was enabled by the package"; exit 1
fi
OUT=$(systemd-analyze verify "$UNIT" 2>&1) || true
[ -z "$OUT" ] || { echo "FAIL: systemd-analyze verify: $OUT"; exit 1; }
touch "$WORK/before"
sleep 1

mkdir -p "$WORK/home"
start_x
trap 'remove; cleanup' EXIT INT TERM
start_program "$WORK/home" /usr/bin/penwicket
choose_black_and_white
quit_program
INI="$WORK/home/.config/penwicket/System.ini"
grep -q "IsMultiColor=0" "$INI" || { echo "FAIL: setting not in $INI"; exit 1; }
for d in .config/penwicket .cache/penwicket; do
    [ "$(stat -c %a "$WORK/home/$d")" = 700 ] || { echo "FAIL: $d not 0700"; exit 1; }
done
NEW=$(find /usr/bin -newer "$WORK/before" 2>/dev/null)
[ -z "$NEW" ] || { echo "FAIL: written to /usr/bin: $NEW"; exit 1; }
for f in System.ini Temp.txt temp.tab; do
    [ ! -e "/usr/bin/$f" ] || { echo "FAIL: /usr/bin/$f"; exit 1; }
done

remove || { cat "$WORK/remove.log"; exit 1; }
trap cleanup EXIT INT TERM
[ ! -e /usr/bin/penwicket ] || { echo "FAIL: still installed after removal"; exit 1; }
echo "package installed, ran from /usr/bin with settings in ~/.config/penwicket, removed"
