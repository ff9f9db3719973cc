#!/bin/sh
# Whole-program benchmarks under Xvfb, with a plain-text editor from Debian
# (FeatherPad) measured in the same run. Prints a Markdown table.
# usage: sh tools/bench/bench.sh   (after scripts/build.sh; installs featherpad
# when missing); PENWICKET_BIN=path measures another build of the program
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
for p in featherpad xvfb xdotool openbox; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || NEED="${NEED:-} $p"
done
if [ -n "${NEED:-}" ]; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $NEED >/dev/null
fi
WORK=$(mktemp -d)
cp "${PENWICKET_BIN:-build/penwicket}" "$WORK/penwicket"
# The built-in portal with the demo source: no network, no server.
printf '[Sources]\r\nOrder=demo\r\n' > "$WORK/System.ini"
n=$((60 + $$ % 30))
while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
sleep 0.5
openbox >/dev/null 2>&1 &
WPID=$!
cleanup() { kill $WPID $XPID 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
sleep 0.5

rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# xdotool's own --sync polls twice a second; poll every 5 ms instead.
mapped() { until xdotool search --onlyvisible --class "$1" >/dev/null 2>&1; do sleep 0.005; done; }

# Exec to the first frame drawn (the window mapped and no longer black
# inside), alternating the two programs, 15 runs each after 2 warm-ups.
FF=build/tools/firstframe
for i in 1 2; do "$FF" notepad "$WORK/penwicket" >/dev/null; "$FF" featherpad featherpad --standalone >/dev/null; done
: > "$WORK/pw.txt"; : > "$WORK/fp.txt"
for i in $(seq 1 15); do
    "$FF" notepad "$WORK/penwicket" >> "$WORK/pw.txt"
    "$FF" featherpad featherpad --standalone >> "$WORK/fp.txt"
done
median() { python3 -c "import statistics,sys;print(round(statistics.median(float(l) for l in open(sys.argv[1])),1))" "$1"; }
START_PW=$(median "$WORK/pw.txt")
START_FP=$(median "$WORK/fp.txt")

# Resident memory at idle, and CPU while idle for 60 s with the window shown.
"$WORK/penwicket" & PW=$!
mapped notepad; sleep 2
RSS_PW=$(rss $PW)
featherpad --standalone & FP=$!
mapped featherpad; sleep 2
RSS_FP=$(rss $FP)
T0_PW=$(cpu_ticks $PW); T0_FP=$(cpu_ticks $FP)
sleep 60
IDLE_PW=$(( $(cpu_ticks $PW) - T0_PW )); IDLE_FP=$(( $(cpu_ticks $FP) - T0_FP ))
kill $FP

# 500 stock requests through the code box: Enter in the box, as a user does.
W=$(xdotool search --onlyvisible --class notepad | head -1)
xdotool windowactivate --sync "$W"
eval "$(xdotool getwindowgeometry --shell "$W")"
xdotool mousemove $((X + 150)) $((Y + 14)) click 1
xdotool key --delay 40 --repeat 100 Return
sleep 1
RSS_100=$(rss $PW)
xdotool key --delay 40 --repeat 200 Return
sleep 1
RSS_300=$(rss $PW)
xdotool key --delay 40 --repeat 200 Return
sleep 1
RSS_500=$(rss $PW)
# Each request writes its chart beside the program (a demo session keeps no
# history, so the chart is the sign).
[ -s "$WORK/temp.tab" ] || { echo "requests did not reach the portal" >&2; exit 1; }
kill $PW

ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
echo "| measure | penwicket | FeatherPad 1.3.5 | ratio |"
echo "|---|---|---|---|"
echo "| exec to first frame drawn (median of 15, ms) | $START_PW | $START_FP | $(ratio $START_PW $START_FP) |"
echo "| resident memory at idle (kB) | $RSS_PW | $RSS_FP | $(ratio $RSS_PW $RSS_FP) |"
echo "| CPU used idle for 60 s (clock ticks of 10 ms) | $IDLE_PW | $IDLE_FP | |"
echo "| resident memory after 100 requests (kB) | $RSS_100 | | |"
echo "| resident memory after 300 requests (kB) | $RSS_300 | | |"
echo "| resident memory after 500 requests (kB) | $RSS_500 | | |"
