#!/bin/sh
# Installs the build into a staging root and checks what lands there: the
# two programs, the desktop entry, six icon sizes, the metainfo and the man
# pages, the relay's service unit, config and nginx site, with the desktop,
# AppStream and systemd validators green.
# usage: staged.sh <build folder>
set -eu
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr >/dev/null
cd "$STAGE"
find . -type f | sed 's|^\./||' | sort >"$BUILD/staged-files.txt"
expected="etc/penwicket/portal.ini
usr/bin/penwicket
usr/bin/penwicket-portal
usr/lib/systemd/system/penwicket-portal.service
usr/share/applications/penwicket.desktop
usr/share/icons/hicolor/128x128/apps/penwicket.png
usr/share/icons/hicolor/16x16/apps/penwicket.png
usr/share/icons/hicolor/256x256/apps/penwicket.png
usr/share/icons/hicolor/32x32/apps/penwicket.png
usr/share/icons/hicolor/48x48/apps/penwicket.png
usr/share/icons/hicolor/64x64/apps/penwicket.png
usr/share/man/man1/penwicket-portal.1
usr/share/man/man1/penwicket.1
usr/share/metainfo/org.penwicket.Penwicket.metainfo.xml
usr/share/penwicket/nginx/penwicket-portal.conf"
if [ "$(cat "$BUILD/staged-files.txt")" != "$expected" ]; then
    echo "FAIL: installed files differ"; diff "$BUILD/staged-files.txt" - <<LIST || true
$expected
LIST
    exit 1
fi
for size in 16 32 48 64 128 256; do
    file "usr/share/icons/hicolor/${size}x${size}/apps/penwicket.png" |
        grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
        { echo "FAIL: icon ${size}x${size}"; exit 1; }
done
desktop-file-validate usr/share/applications/penwicket.desktop
# A launcher's menu offers the running copy's two commands.
for exec in "Exec=penwicket --hide" "Exec=penwicket --quit"; do
    grep -qx "$exec" usr/share/applications/penwicket.desktop || { echo "FAIL: no $exec"; exit 1; }
done
# What a dock, a switcher or a menu shows of the program names a text editor;
# the window's class matches the entry, and a search for penwicket finds it.
ENTRY=usr/share/applications/penwicket.desktop
for line in "Name=Notepad" "Name[zh_CN]=记事本" "StartupWMClass=Notepad" "Comment=Edit plain text files"; do
    grep -qxF "$line" "$ENTRY" || { echo "FAIL: no $line in the entry"; exit 1; }
done
grep -q '^Keywords=.*penwicket;' "$ENTRY" || { echo "FAIL: penwicket not among the keywords"; exit 1; }
if grep -v -e '^Exec=' -e '^Keywords' -e '^Icon=' "$ENTRY" | grep -iqE 'penwicket|quote|stock|share|行情|股'; then
    echo "FAIL: the entry names the quotes"; exit 1
fi
appstreamcli validate --no-net usr/share/metainfo/org.penwicket.Penwicket.metainfo.xml
grep -q '<summary>A plain-text editor</summary>' usr/share/metainfo/org.penwicket.Penwicket.metainfo.xml ||
    { echo "FAIL: the metainfo's summary"; exit 1; }
man -l usr/share/man/man1/penwicket.1 2>&1 >/dev/null | grep . && { echo "FAIL: man page warnings"; exit 1; }
grep -q "^\.TH PENWICKET 1 .*Penwicket $(sed -n 's/^project(Penwicket VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")" \
    usr/share/man/man1/penwicket.1 || { echo "FAIL: man page version"; exit 1; }

# The unit starts the installed relay with the installed config; systemd
# finds nothing to complain about in it (unknown keys and bad values are
# warnings, so any output fails). Only the program's path is pointed into
# the staging root, as systemd checks that the file is there.
UNIT=usr/lib/systemd/system/penwicket-portal.service
grep -qx "ExecStart=/usr/bin/penwicket-portal --config /etc/penwicket/portal.ini" "$UNIT" ||
    { echo "FAIL: ExecStart"; grep ExecStart "$UNIT"; exit 1; }
for option in DynamicUser=yes Restart=on-failure ProtectSystem=strict NoNewPrivileges=yes \
    PrivateTmp=yes "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"; do
    grep -qx "$option" "$UNIT" || { echo "FAIL: no $option in the unit"; exit 1; }
done
if command -v systemd-analyze >/dev/null 2>&1; then
    sed "s#=/usr/bin/#=$STAGE/usr/bin/#" "$UNIT" >"$STAGE/penwicket-portal.service"
    OUT=$(systemd-analyze verify --man=no "$STAGE/penwicket-portal.service" 2>&1) || true
    [ -z "$OUT" ] || { echo "FAIL: systemd-analyze verify: $OUT"; exit 1; }
    # The check itself can fail: a misspelt option is reported.
    sed 's/^ProtectSystem=strict/ProtectSystem=stritc/' "$STAGE/penwicket-portal.service" \
        >"$STAGE/broken.service"
    systemd-analyze verify --man=no "$STAGE/broken.service" 2>&1 | grep -q stritc ||
        { echo "FAIL: systemd-analyze verify passes a broken unit"; exit 1; }
else
    echo "FAIL: systemd-analyze missing"; exit 1
fi
# The shipped config is read as it is: the installed relay starts on it
# with the live sources (on a free port, as 8631 may be taken here).
QT_QPA_PLATFORM=offscreen usr/bin/penwicket-portal --config etc/penwicket/portal.ini --port 0 \
    >/dev/null 2>"$STAGE/portal.log" &
PORTAL=$!
for _ in $(seq 50); do grep -q "listening on" "$STAGE/portal.log" && break; sleep 0.1; done
kill "$PORTAL" 2>/dev/null; wait "$PORTAL" 2>/dev/null || true
grep -q "starting: live sources, config etc/penwicket/portal.ini" "$STAGE/portal.log" &&
    grep -q "listening on http://127.0.0.1:" "$STAGE/portal.log" ||
    { echo "FAIL: the relay on the shipped config:"; cat "$STAGE/portal.log"; exit 1; }
echo "staged install: $(wc -l <"$BUILD/staged-files.txt" | tr -d ' ') files, validators green"
