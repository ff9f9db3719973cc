#!/bin/sh
# Starts a throw-away X desktop (Xvfb, openbox, trayer) and runs the X11
# tests in it: first with a notification area, then without one.
# usage: run.sh <tst_x11> <penwicket> <work folder>
set -u
TEST="$1"; BIN="$2"; WORK="$3"
for tool in Xvfb openbox trayer xdotool wmctrl xmessage; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool"; exit 1; }
done
rm -rf "$WORK"; mkdir -p "$WORK"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime"
# Screenshots of the windows and dialogs, kept in the build folder.
export PENWICKET_SHOTS="${PENWICKET_SHOTS:-$WORK/shots}"
mkdir -p "$PENWICKET_SHOTS"
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
# The server picks a free display and names it once it takes connections.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XPID=$!
PIDS="$XPID"
cleanup() { for p in $PIDS; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT INT TERM
for i in $(seq 1 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$WORK/display" | tr -dc 0-9)"
for i in $(seq 1 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
openbox >"$WORK/openbox.log" 2>&1 &
PIDS="$PIDS $!"
sleep 0.5
trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >"$WORK/trayer.log" 2>&1 &
TRAYER=$!
PIDS="$PIDS $TRAYER"
sleep 0.5
status=0
# X11_ONLY: the test functions to run, for a run by hand.
PENWICKET_BIN="$BIN" X11_PHASE=tray "$TEST" ${X11_ONLY:-} || status=1
kill "$TRAYER" 2>/dev/null; wait "$TRAYER" 2>/dev/null
sleep 0.3
PENWICKET_BIN="$BIN" X11_PHASE=notray "$TEST" ${X11_ONLY:-} || status=1
exit $status
