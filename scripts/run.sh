#!/bin/sh
# Installs what is missing, builds the program alone (not the tests) and
# starts it on its built-in portal: live quotes from the public sources, the
# default an installed copy has. "sh scripts/run.sh --demo" starts it on the
# demo source instead (made-up quotes, no network), for a first look or a
# machine without internet. The choice is passed on the command line;
# nothing is left in System.ini. Type 601939, press Enter.
set -eu
cd "$(dirname "$0")/.."
# A window needs a desktop: said at once, not after the build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "penwicket needs a desktop session: run this from a terminal on your desktop," >&2
    echo "or set DISPLAY to your X display (for example DISPLAY=:0)" >&2
    exit 1
fi
./scripts/deps.sh
TARGET=penwicket ./scripts/build.sh
exec ./build/penwicket "$@"
