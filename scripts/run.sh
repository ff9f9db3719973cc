#!/bin/sh
# Installs what is missing, builds and starts the program on its built-in
# portal: live quotes from the public sources, the default an installed copy
# has. "sh scripts/run.sh --demo" starts it on the demo source instead (made-up
# quotes, no network), for a first look or a machine without internet. The
# choice is passed on the command line; nothing is left in System.ini.
# Type 601939, press Enter.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no desktop session: set DISPLAY to your X display" >&2
    exit 1
fi
exec ./build/penwicket "$@"
