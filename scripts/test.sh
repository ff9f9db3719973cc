#!/bin/sh
# Installs what is missing, builds with warnings as errors, and runs every
# test: the offscreen widget tests and the X11 tests under their own Xvfb.
# SANITIZE=1 builds into build-asan with AddressSanitizer and UBSan instead.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh test
if [ "${SANITIZE:-0}" = 1 ]; then
    export BUILD_DIR=build-asan
    # The benchmarks are timed in the plain build only.
    ./scripts/build.sh -DPENWICKET_WERROR=ON -DPENWICKET_SANITIZE=ON -DPENWICKET_BENCH=OFF
    export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    export BUILD_DIR=build
    ./scripts/build.sh -DPENWICKET_WERROR=ON
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j2
