#!/bin/sh
# The Windows build's tests under wine: the test executables that need no
# desktop on Qt's offscreen platform, then penwicket.exe --demo from the zip
# on an X server of its own.
# usage: run.sh <build-win folder> <unpacked zip folder>
set -eu
OUT=$1
STAGE=$2
CACHE=${PENWICKET_WIN_CACHE:-$HOME/.cache/penwicket-win}
PREFIX=$CACHE/win64
export WINEPREFIX="$OUT/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine64 || command -v wine)
WORK=$(mktemp -d)
XPID=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    "$WINE"server -k 2>/dev/null || wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A desktop of its own for wine, also for the offscreen tests (wine wants
# a display to start at all).
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$WORK/display" >/dev/null 2>&1 &
XPID=$!
for i in $(seq 1 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$WORK/display" | tr -dc 0-9)"
[ -d "$WINEPREFIX" ] || { echo "making a wine prefix"; "$WINE" wineboot -i >/dev/null 2>&1 || true; }

failed=0
# The test executables find Qt, ICU and the compiler's DLLs through WINEPATH.
export WINEPATH="$(winepath -w "$PREFIX/bin" 2>/dev/null);$(winepath -w "$STAGE" 2>/dev/null)"
export QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$(winepath -w "$PREFIX/plugins" 2>/dev/null)"
for t in tst_text tst_settings tst_quotetext tst_chart tst_tray tst_adapters tst_editor tst_mainwindow; do
    exe="$OUT/build/tests/$t.exe"
    [ -e "$exe" ] || { echo "missing: $t.exe"; failed=1; continue; }
    if (cd "$OUT/build/tests" && timeout 600 "$WINE" "$exe" >"$WORK/$t.log" 2>&1); then
        echo "wine $t: $(grep '^Totals' "$WORK/$t.log")"
    else
        echo "wine $t: FAILED"
        grep -E "^(FAIL|QFATAL|QWARN|Totals)|Loc:" "$WORK/$t.log" | head -30
        failed=1
    fi
done
unset QT_QPA_PLATFORM QT_PLUGIN_PATH WINEPATH

# The zip as a user has it: a folder of its own, the demo.
APPDIR="$WORK/app"
cp -r "$STAGE" "$APPDIR"
"$WINE" "$APPDIR/penwicket.exe" --help >"$WORK/help.txt" 2>&1 || true
grep -q "usage: penwicket" "$WORK/help.txt" || { echo "FAIL: --help printed nothing"; cat "$WORK/help.txt"; failed=1; }
"$WINE" "$APPDIR/penwicket.exe" --demo >"$WORK/app.log" 2>&1 &
APP=$!
WIN=""
for i in $(seq 1 300); do
    WIN=$(xdotool search --name "新建 文本文件.txt - 记事本" 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.1
done
if [ -z "$WIN" ]; then
    echo "FAIL: no window with the editor's caption"; cat "$WORK/app.log"; exit 1
fi
sleep 2
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The code box sits at the top left, under the menu bar.
xdotool mousemove $((X + 110)) $((Y + 36)) click 1
sleep 0.5
xdotool type --delay 80 600519
xdotool key Return
for i in $(seq 1 150); do [ -s "$APPDIR/temp.tab" ] && break; sleep 0.2; done
[ -s "$APPDIR/temp.tab" ] || { echo "FAIL: no chart beside the executable"; failed=1; }
[ -n "${PENWICKET_WIN_SHOT:-}" ] && import -window root "$PENWICKET_WIN_SHOT" 2>/dev/null || true
# F3 ends it; its settings are then in System.ini beside it, in GBK.
xdotool key F3
for i in $(seq 1 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP" 2>/dev/null; then echo "FAIL: F3 did not end the program"; failed=1; fi
if [ ! -s "$APPDIR/System.ini" ]; then
    echo "FAIL: no System.ini beside the executable"; failed=1
elif ! iconv -f GBK -t UTF-8 "$APPDIR/System.ini" | grep -q "贵州茅台"; then
    echo "FAIL: System.ini does not name 贵州茅台 in GBK"; head -c 400 "$APPDIR/System.ini" | od -c | head; failed=1
fi
[ $failed = 0 ] && echo "wine: all passed"
exit $failed
