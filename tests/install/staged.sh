#!/bin/sh
# Installs the build into a staging root and checks what lands there: the
# two programs, the desktop entry, six icon sizes, the metainfo and the man
# page, with the desktop and AppStream validators green.
# usage: staged.sh <build folder>
set -eu
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr >/dev/null
cd "$STAGE"
find . -type f | sed 's|^\./||' | sort >"$BUILD/staged-files.txt"
expected="usr/bin/penwicket
usr/bin/penwicket-portal
usr/share/applications/penwicket.desktop
usr/share/icons/hicolor/128x128/apps/penwicket.png
usr/share/icons/hicolor/16x16/apps/penwicket.png
usr/share/icons/hicolor/256x256/apps/penwicket.png
usr/share/icons/hicolor/32x32/apps/penwicket.png
usr/share/icons/hicolor/48x48/apps/penwicket.png
usr/share/icons/hicolor/64x64/apps/penwicket.png
usr/share/man/man1/penwicket.1
usr/share/metainfo/org.penwicket.Penwicket.metainfo.xml"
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
appstreamcli validate --no-net usr/share/metainfo/org.penwicket.Penwicket.metainfo.xml
man -l usr/share/man/man1/penwicket.1 2>&1 >/dev/null | grep . && { echo "FAIL: man page warnings"; exit 1; }
grep -q "^\.TH PENWICKET 1 .*Penwicket $(sed -n 's/^project(Penwicket VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")" \
    usr/share/man/man1/penwicket.1 || { echo "FAIL: man page version"; exit 1; }
echo "staged install: $(wc -l <"$BUILD/staged-files.txt" | tr -d ' ') files, validators green"
