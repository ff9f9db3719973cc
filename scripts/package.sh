#!/bin/sh
# Builds the Debian package into build-pkg/: a release build for /usr,
# without the tests, packed by cpack (dependencies from dpkg-shlibdeps).
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
command -v dpkg-shlibdeps >/dev/null 2>&1 || {
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends dpkg-dev
}
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-pkg
(cd build-pkg && cpack -G DEB)
ls build-pkg/penwicket_*.deb
