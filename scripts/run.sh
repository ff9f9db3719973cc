#!/bin/sh
# Installs what is missing, builds and starts the program on the built-in
# demo portal: made-up quotes, no network, no server. Type 601939, press Enter.
# (An installed copy, with no [Sources] Order=demo, shows live quotes.)
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no desktop session: set DISPLAY to your X display" >&2
    exit 1
fi
# System.ini lives beside the executable; ask it for the demo source once.
INI=build/System.ini
grep -qi '^\[Sources\]' "$INI" 2>/dev/null || printf '[Sources]\r\nOrder=demo\r\n' >> "$INI"
exec ./build/penwicket
