#!/bin/sh
# The Windows build's tests under wine: the test executables that need no
# desktop on Qt's offscreen platform, then penwicket.exe --demo from the zip
# on an X server of its own.
# usage: run.sh <build-win folder> <unpacked zip folder>
set -eu
# Read whole before it runs, so that an edit meanwhile changes nothing.
{
OUT=$1
STAGE=$2
CACHE=${PENWICKET_WIN_CACHE:-${HOME:-/root}/.cache/penwicket-win}
PREFIX=$CACHE/win64
# The prefix is kept in the cache: making one takes a minute, and the
# program keeps nothing in it (its settings stay beside the executable).
export WINEPREFIX="$CACHE/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
# Made aside and moved in whole, so that an interrupted start leaves no
# half-made prefix behind.
if [ ! -d "$WINEPREFIX" ]; then
    echo "making a wine prefix"
    rm -rf "$WINEPREFIX.new"
    WINEPREFIX="$WINEPREFIX.new" "$WINE" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$WINEPREFIX.new" wineserver -w 2>/dev/null || true
    mv "$WINEPREFIX.new" "$WINEPREFIX"
fi
# Wine draws the Windows frame itself (caption and borders), as Windows
# does, rather than leaving it to an X window manager there is none of.
"$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 || true
# The desktop at 100 % (the prefix is kept: a run cut off at 150 % must
# not leave it so).
set_dpi() {
    "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || true
    "$WINE" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
}
set_dpi 96
# Nothing of an earlier run that was cut off stays in the kept prefix.
for v in QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_FONTDIR; do
    "$WINE" reg delete 'HKCU\Environment' /v "$v" /f >/dev/null 2>&1 || true
done

failed=0
# The release as downloaded: checksums, readme, notices, version resources.
VERSION=$(sed -n 's/^project(Penwicket VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
python3 "$(dirname "$0")/release.py" "$OUT/Penwicket-$VERSION-win64.zip" "$OUT/SHA256SUMS" "$VERSION" ||
    failed=1
[ "${PENWICKET_WIN_SMOKE_ONLY:-0}" = 1 ] && TESTS_TO_RUN="" || TESTS_TO_RUN="tst_text tst_settings \
tst_quotetext tst_chart tst_tray tst_console tst_adapters tst_editor tst_mainwindow tst_relay tst_scaled"
# The test executables find Qt, ICU and the compiler's DLLs through WINEPATH.
export WINEPATH="$(winepath -w "$PREFIX/bin" 2>/dev/null);$(winepath -w "$STAGE" 2>/dev/null)"
# Wine passes no variable whose name begins with QT_ on to a Windows program
# (QT_FOO=abc wine cmd /c echo %QT_FOO% prints %QT_FOO%): Qt's variables go
# through the user's environment in the registry, which wine does read, and
# are taken out again before the program itself is started below.
wine_env() { # name [value]: set, or with no value remove
    if [ $# -gt 1 ]; then
        "$WINE" reg add 'HKCU\Environment' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1 || true
    else
        "$WINE" reg delete 'HKCU\Environment' /v "$1" /f >/dev/null 2>&1 || true
    fi
    wineserver -w 2>/dev/null || true
}
wine_env QT_PLUGIN_PATH "$(winepath -w "$PREFIX/plugins" 2>/dev/null)"
# Offscreen, Qt on Windows reads fonts only from QT_QPA_FONTDIR: the same
# face with Chinese glyphs the Linux suites draw with.
wine_env QT_QPA_FONTDIR "$(winepath -w /usr/share/fonts/truetype/wqy 2>/dev/null)"
for t in $TESTS_TO_RUN; do
    exe="$OUT/build/tests/$t.exe"
    [ -e "$exe" ] || { echo "missing: $t.exe"; failed=1; continue; }
    # Offscreen, but for tst_scaled, which is of the Windows platform's own
    # scaling; the test checks which platform it was given.
    if [ "$t" = tst_scaled ]; then
        wine_env QT_QPA_PLATFORM
        export PENWICKET_WANT_PLATFORM=windows
    else
        wine_env QT_QPA_PLATFORM offscreen
        export PENWICKET_WANT_PLATFORM=offscreen
    fi
    # A test's own output goes to a file: wine gives it no console here.
    log="$WORK/$t.txt"
    if (cd "$OUT/build/tests" && timeout 600 "$WINE" "$exe" \
        -o "$(winepath -w "$log")",txt >"$WORK/$t.stderr" 2>&1); then
        echo "wine $t: $(grep '^Totals' "$log")"
    else
        echo "wine $t: FAILED"
        grep -E -A3 "^(FAIL|QFATAL|Totals)" "$log" | head -40
        tail -5 "$WORK/$t.stderr"
        failed=1
    fi
done
wine_env QT_QPA_PLATFORM
wine_env QT_PLUGIN_PATH
wine_env QT_QPA_FONTDIR
unset WINEPATH PENWICKET_WANT_PLATFORM

# The relay from the zip, as an office starts it: a page and a chart. A
# Windows machine has fonts in its Fonts folder, which the prefix lacks: the
# face the Linux relay draws with goes there, and the chart must then be
# the Linux relay's of the same day byte for byte (digits drawn, not the
# empty boxes of a relay that found no font).
APPDIR="$WORK/app"
cp -r "$STAGE" "$APPDIR"
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
LINUX_RELAY=${PENWICKET_LINUX_RELAY:-$(dirname "$0")/../../build/relay/penwicket-portal}
"$WINE" "$APPDIR/penwicket-portal.exe" --demo --port 0 >"$WORK/relay.out" 2>"$WORK/relay.err" &
RELAY=$!
PORT=""
for i in $(seq 1 300); do
    PORT=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$WORK/relay.out" | head -1)
    [ -n "$PORT" ] && break
    sleep 0.1
done
if [ -n "$PORT" ] && python3 - "$PORT" "$LINUX_RELAY" <<'PY'
import os, socket, subprocess, sys, time, urllib.request
base = "http://127.0.0.1:%s" % sys.argv[1]
page = urllib.request.urlopen(base + "/sh600519.html?StockCode=600519", timeout=30).read()
png = urllib.request.urlopen(base + "/r/sh600519.png", timeout=30).read()
assert "贵州茅台".encode("gbk") in page or "贵州茅台".encode() in page, page[:200]
assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 1000, len(png)
linux = sys.argv[2]
if not os.access(linux, os.X_OK):
    # windows.sh on its own, before any Linux build: said, not passed over.
    print("wine relay: the chart NOT compared: no Linux relay at " + linux +
          " (sh scripts/build.sh first; CI builds it before)")
    sys.exit(0)
s = socket.socket(); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]; s.close()
relay = subprocess.Popen([linux, "--demo", "--port", str(port)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(100):
        try:
            theirs = urllib.request.urlopen("http://127.0.0.1:%d/r/sh600519.png" % port,
                                            timeout=30).read()
            break
        except OSError:
            time.sleep(0.1)
    else:
        raise AssertionError("the Linux relay did not answer")
finally:
    relay.kill()
assert png == theirs, "the chart under wine (%d bytes) is not the Linux relay's (%d bytes)" % (
    len(png), len(theirs))
print("wine relay: the chart is byte for byte the Linux relay's (%d bytes)" % len(png))
PY
then
    echo "wine relay: penwicket-portal.exe served a page and a chart"
else
    echo "FAIL: penwicket-portal.exe"; cat "$WORK/relay.out" "$WORK/relay.err"; failed=1
fi
kill "$RELAY" 2>/dev/null || true

# The zip as a user has it: a folder of its own, a System.ini in GBK that
# names a stock in Chinese, the demo.
printf '; 我的设置\r\n[Stock]\r\nCodeList=600519 | 贵州茅台\r\n' | iconv -f UTF-8 -t GBK >"$APPDIR/System.ini"
"$WINE" "$APPDIR/penwicket.exe" --help >"$WORK/help.txt" 2>&1 || true
# Redirected to a file, the help is UTF-8 Chinese (on a console it is
# written as wide characters; tst_console checks that under wine).
if grep -q "用法: penwicket" "$WORK/help.txt"; then
    echo "wine: --help speaks Chinese"
else
    echo "FAIL: --help printed no Chinese usage"; cat "$WORK/help.txt"; failed=1
fi
# penwicket.exe --demo from a folder; APP its process, WIN its window (empty
# when none came within a minute).
start_demo() { # folder, log file
    "$WINE" "$1/penwicket.exe" --demo >"$2" 2>&1 &
    APP=$!
    WIN=""
    for i in $(seq 1 600); do
        WIN=$(xdotool search --name "新建 文本文件.txt - 记事本" 2>/dev/null | head -1)
        [ -n "$WIN" ] && break
        sleep 0.1
    done
}
start_demo "$APPDIR" "$WORK/app.log"
if [ -z "$WIN" ]; then
    echo "FAIL: no window with the editor's caption"; cat "$WORK/app.log"; exit 1
fi
sleep 3
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The X window holds the whole Windows window: Qt counts the 23-pixel
# caption as its frame (771 x 515 with it), and wine paints the 4-pixel side
# and bottom borders around that which Windows 10 keeps invisible.
if [ "$WIDTH"x"$HEIGHT" = 779x519 ]; then
    echo "wine demo: the window is 771 x 515 with its caption (779 x 519 with wine's borders)"
else
    echo "FAIL: the window is $WIDTH x $HEIGHT with wine's borders, not 779 x 519"; failed=1
fi
# The inside starts under the caption, inside the left border.
X=$((X + 4)); Y=$((Y + 27))
# The code box sits at the top left, under the menu bar.
xdotool mousemove $((X + 110)) $((Y + 34)) click 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 80 600519
xdotool key Return
for i in $(seq 1 150); do [ -s "$APPDIR/temp.tab" ] && break; sleep 0.2; done
if [ -s "$APPDIR/temp.tab" ]; then
    echo "wine demo: the chart is beside the executable"
else
    echo "FAIL: no chart beside the executable"; failed=1
fi
sleep 1
[ -n "${PENWICKET_WIN_SHOT:-}" ] && import -window root "$PENWICKET_WIN_SHOT" 2>/dev/null || true
# 设置 -> 图片颜色 -> 黑白色, with the mouse on the menu bar, then the keys.
xdotool mousemove $((X + 15)) $((Y + 8)) click 1
sleep 1
xdotool key --delay 150 Right Right Right Right
sleep 0.6
xdotool key --delay 150 Down Down Down Down Right
sleep 0.6
xdotool key Return
sleep 1.5
# Wine grants no desktop-wide hot key (RegisterHotKey fails there), so the
# program is ended through its command channel, as a boss key bound to
# "penwicket --quit" would.
"$WINE" "$APPDIR/penwicket.exe" --quit >"$WORK/quit.log" 2>&1 || { echo "FAIL: --quit"; cat "$WORK/quit.log"; failed=1; }
for i in $(seq 1 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$APP" 2>/dev/null; then echo "FAIL: --quit did not end the program"; failed=1; fi
# What the program said of its hot keys (wine grants none).
grep -m1 "hot key" "$WORK/app.log" | sed 's/^/wine demo said: /' || true
# The setting went into System.ini beside it; the rest of the file, GBK,
# is as it was, byte for byte.
expected=$(printf '; 我的设置\r\n[Stock]\r\nCodeList=600519 | 贵州茅台\r\n[Color]\r\nIsMultiColor=0\r\n' |
    iconv -f UTF-8 -t GBK | od -An -tx1)
if [ "$(od -An -tx1 "$APPDIR/System.ini")" = "$expected" ]; then
    echo "wine demo: System.ini written in GBK beside the executable"
else
    echo "FAIL: System.ini is not as expected:"; od -c "$APPDIR/System.ini" | head -20; failed=1
fi
# At 125, 150 and 200 % (LogPixels 120, 144, 192) on this 1280 x 1024
# screen the window is 771 x 515 times the factor, moved in from the
# designed place (212,170 scaled) where that would put part of it off the
# screen, and the whole screen at 200 %, where it cannot be larger. Wine's
# side and bottom borders (5 pixels at these scales) lie around Qt's frame,
# as Windows 10's invisible ones do, and may pass the screen's edge.
for dpi in 120 144 192; do
    set_dpi $dpi
    DPIDIR="$WORK/dpi$dpi"
    cp -r "$STAGE" "$DPIDIR"
    start_demo "$DPIDIR" "$WORK/dpi$dpi.log"
    if [ -z "$WIN" ]; then
        echo "FAIL: no window at $dpi DPI"; cat "$WORK/dpi$dpi.log"; failed=1; continue
    fi
    sleep 3
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    [ $dpi = 144 ] && [ -n "${PENWICKET_WIN_SHOT150:-}" ] &&
        import -window root "$PENWICKET_WIN_SHOT150" 2>/dev/null || true
    b=5
    w=$((771 * dpi / 96)); [ $w -gt 1280 ] && w=1280
    h=$((515 * dpi / 96)); [ $h -gt 1024 ] && h=1024
    iw=$((WIDTH - 2 * b)); ih=$((HEIGHT - b))
    if [ $((X + b)) -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH - b)) -le 1280 ] &&
        [ $((Y + HEIGHT - b)) -le 1024 ] && [ $((iw - w)) -le 4 ] && [ $((w - iw)) -le 4 ] &&
        [ $((ih - h)) -le 4 ] && [ $((h - ih)) -le 4 ]; then
        echo "wine at $((dpi * 100 / 96)) %: the window is ${iw} x ${ih} at $((X + b)),$Y, whole on the screen"
    else
        echo "FAIL: at $dpi DPI the window is $WIDTH x $HEIGHT at $X,$Y with wine's borders," \
            "not $w x $h whole on a 1280 x 1024 screen"
        failed=1
    fi
    "$WINE" "$DPIDIR/penwicket.exe" --quit >/dev/null 2>&1 || true
    for i in $(seq 1 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
    kill "$APP" 2>/dev/null || true
    # The same checks as on X11, on Windows' own platform at this DPI: every
    # text fits, the chart has the screen's pixels at every zoom step.
    scale=$(python3 -c "print($dpi / 96)")
    log="$WORK/tst_scaled$dpi.txt"
    if (cd "$OUT/build/tests" &&
        WINEPATH="$(winepath -w "$PREFIX/bin" 2>/dev/null);$(winepath -w "$STAGE" 2>/dev/null)" \
        QT_PLUGIN_PATH="$(winepath -w "$PREFIX/plugins" 2>/dev/null)" \
        PENWICKET_TEST_SCALE=$scale QT_QPA_PLATFORM=windows timeout 600 "$WINE" tst_scaled.exe \
        -o "$(winepath -w "$log")",txt >"$WORK/tst_scaled$dpi.stderr" 2>&1); then
        echo "wine tst_scaled at $((dpi * 100 / 96)) %: $(grep '^Totals' "$log")"
    else
        echo "wine tst_scaled at $((dpi * 100 / 96)) %: FAILED"
        grep -E -A3 "^(FAIL|QFATAL|Totals)" "$log" | head -40
        tail -5 "$WORK/tst_scaled$dpi.stderr"
        failed=1
    fi
done
set_dpi 96

[ $failed = 0 ] && echo "wine: all passed"
exit $failed
}
