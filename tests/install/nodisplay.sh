#!/bin/sh
# The program started where there is no display: with none named, and with
# one that nothing serves. Each time it says so in Chinese and ends with
# status 1, not an abort (134) and a core.
set -u
program=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail=0
for display in "" ":97"; do
    if [ -z "$display" ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" >"$out" 2>&1
    else
        env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" >"$out" 2>&1
    fi
    rc=$?
    if [ "$rc" != 1 ]; then
        echo "no display '$display': status $rc, not 1"
        fail=1
    fi
    if ! grep -q "无法打开图形界面" "$out"; then
        echo "no display '$display': no words:"
        cat "$out"
        fail=1
    fi
done
[ "$fail" = 0 ] && echo "no display: status 1 and the words, twice"
exit "$fail"
