#!/bin/sh
# Installs the Debian packages the build needs, and with "test" also those
# the tests need, skipping the apt run entirely when every one is present.
set -eu
PKGS="cmake ninja-build g++ pkg-config qt6-base-dev libxcb-keysyms1-dev libxml2-dev libuchardet-dev qt6-translations-l10n \
libcpp-httplib-dev xvfb xauth xdotool wmctrl x11-utils openbox trayer fonts-wqy-microhei"
if [ "${1:-}" = test ]; then
    # The Windows files' syntax check, the install checks and the package;
    # the relay's service check, and nginx with a load generator in front;
    # a private session bus for the desktop portal's stand-in.
    PKGS="$PKGS g++-mingw-w64-x86-64-posix desktop-file-utils appstream dpkg-dev file \
systemd nginx-light wrk dbus-daemon libfaketime"
fi
if [ "${1:-}" = fuzz ]; then
    # The libFuzzer targets: clang and its fuzzer and sanitizer runtimes.
    PKGS="$PKGS clang libclang-rt-dev"
fi
if [ "${1:-}" = windows ]; then
    # The Windows release: the MinGW-w64 cross compilers, Debian's source
    # packages and the host's Qt tools for the cross build, ICU's data tool,
    # the zip, and wine with its own X server for the tests.
    PKGS="cmake ninja-build g++ pkg-config make python3 dpkg-dev xz-utils zip \
g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 qt6-base-dev qt6-base-dev-tools \
qt6-translations-l10n libxml2-dev libuchardet-dev icu-devtools wine wine64 xvfb xauth xdotool \
fonts-wqy-microhei"
fi
# The run command needs a display; the test command brings its own (Xvfb).
missing=""
for p in $PKGS; do
    # "dpkg -s" also succeeds for a removed package whose config files remain.
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    # Packages with a service (nginx) must not start it on a build machine:
    # a policy that refuses every start, for the install only.
    policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        policy=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' >"$policy"
        chmod 755 "$policy"
        trap 'rm -f "$policy"' EXIT
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
