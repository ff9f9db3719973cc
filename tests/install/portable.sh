#!/bin/sh
# A copy of the program in a writable folder of its own keeps System.ini
# beside itself and writes nothing into the home folder.
# usage: portable.sh <penwicket>
set -eu
. "$(dirname "$0")/desktop.sh"
WORK=$(mktemp -d)
mkdir -p "$WORK/copy" "$WORK/home"
cp "$1" "$WORK/copy/penwicket"
start_x
start_program "$WORK/home" "$WORK/copy/penwicket"
choose_black_and_white
quit_program
grep -q "IsMultiColor=0" "$WORK/copy/System.ini" || { echo "FAIL: no System.ini beside the copy"; exit 1; }
if [ -e "$WORK/home/.config/penwicket" ] || [ -e "$WORK/home/.cache/penwicket" ]; then
    echo "FAIL: a portable copy wrote into the home folder"; exit 1
fi
echo "portable copy: System.ini beside it"
