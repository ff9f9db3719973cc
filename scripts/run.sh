#!/bin/sh
# Installs what is missing, builds, starts the demo quote portal on
# 127.0.0.1:8631 and then the program. Type 601939 and press Enter.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh
# A portal already listening there is fine: ours then exits at once.
./build/tools/penwicket-demo-portal --port 8631 &
PORTAL=$!
trap 'kill $PORTAL 2>/dev/null || true' EXIT INT TERM
sleep 0.3
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no desktop session: set DISPLAY to your X display" >&2
    exit 1
fi
./build/penwicket
