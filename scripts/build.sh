#!/bin/sh
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to
# cmake; TARGET names the one target to build (all of them without it).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" ${TARGET:+--target "$TARGET"}
