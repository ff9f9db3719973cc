#!/bin/sh
# The Windows release, built on Debian 12 (as root).
#
# The cross compilers and wine come from Debian's packages; ICU, libxml2,
# uchardet and Qt for Windows are built from Debian's own source packages
# once, into a cache outside the clone (PENWICKET_WIN_CACHE, by default
# ~/.cache/penwicket-win), so a second run only builds the program. Then
# penwicket.exe and penwicket-portal.exe, build-win/Penwicket-<version>-win64.zip,
# and the tests under wine.
#
# Each library's stamp holds the Debian source version it was built from and
# a hash of its recipe (its build function as written here, the toolchain
# and the compiler), so a changed recipe rebuilds it, and everything built
# on it, and an unchanged one never does. Logs in the cache are appended to,
# one header per run; an interrupted Qt build goes on where it stopped.
#
# usage: sh scripts/windows.sh [--no-tests | --fetch-only | --libraries-only]
#   --fetch-only      installs what it needs and fetches the source packages
#                     (everything that uses apt), then stops;
#   --libraries-only  builds the libraries into the cache, then stops (no apt
#                     when --fetch-only ran before: CI runs it in the
#                     background while the Linux suites run).
set -eu
# The whole script is one group, read in full before it starts, so that
# editing it while it runs cannot change what this run does.
{
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The recipes are read from this text, as it was when the run began.
SCRIPT_TEXT=$(cat "$ROOT/scripts/windows.sh")
CACHE=${PENWICKET_WIN_CACHE:-${HOME:-/root}/.cache/penwicket-win}
HOST=x86_64-w64-mingw32
PREFIX=$CACHE/win64
JOBS=$(nproc)
TESTS=1
ONLY=""
case "${1:-}" in
--no-tests) TESTS=0 ;;
--fetch-only) ONLY=fetch ;;
--libraries-only) ONLY=libraries ;;
"") ;;
*) echo "usage: sh scripts/windows.sh [--no-tests | --fetch-only | --libraries-only]" >&2; exit 2 ;;
esac

sh "$ROOT/scripts/deps.sh" windows
mkdir -p "$CACHE/src" "$CACHE/build" "$CACHE/stamp" "$PREFIX"
now() { date +%s; }
T0=$(now)
say() { echo "== windows.sh [$(($(now) - T0)) s] $*"; }
# Phases: each one's time is said when the next begins.
PHASE=""
PHASE_T=$T0
phase() { # name of the phase that begins, or nothing at the end
    if [ -n "$PHASE" ]; then
        say "$PHASE: $(($(now) - PHASE_T)) s"
    fi
    PHASE=${1:-}
    PHASE_T=$(now)
    [ -z "$PHASE" ] || say "$PHASE"
}
fail() { # message, log file or nothing
    {
        echo "windows.sh: failed in \"${PHASE:-setup}\": $1"
        if [ -n "${2:-}" ] && [ -e "$2" ]; then
            echo "--- the end of $2:"
            tail -20 "$2"
            echo "--- whole log: $2"
        fi
    } >&2
    exit 1
}

# Each build's log goes to the cache, appended to with a header per step;
# a failing step shows its end.
run_logged() { # log-file command...
    log=$1; shift
    echo "=== $(date -u '+%Y-%m-%d %H:%M:%S') $*" >>"$log"
    "$@" >>"$log" 2>&1 || fail "$*" "$log"
}

# --- Debian's source packages -------------------------------------------

# apt-get source needs deb-src entries: the machine's own Debian mirrors,
# written once beside its deb entries.
ensure_deb_src() {
    list=/etc/apt/sources.list.d/penwicket-deb-src.sources
    [ -e "$list" ] && return 0
    if grep -qs '^Types: deb-src' /etc/apt/sources.list.d/*.sources ||
        grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
        return 0
    fi
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            sed 's/$//' >/etc/apt/sources.list.d/penwicket-deb-src.list
    fi
    # Called inside $(...): nothing of apt's may reach stdout.
    apt-get update >&2 || fail "apt-get update, for the source packages"
}

fetch_source() { # source package, then the folder it unpacks to (a glob)
    if ! ls -d "$CACHE/src/"$2 >/dev/null 2>&1; then
        ensure_deb_src
        say "fetching Debian's source of $1" >&2
        echo "=== $(date -u '+%Y-%m-%d %H:%M:%S') apt-get source $1" >>"$CACHE/src/$1.log"
        (cd "$CACHE/src" && apt-get source -q "$1" >>"$CACHE/src/$1.log" 2>&1) ||
            fail "apt-get source $1" "$CACHE/src/$1.log"
    fi
    ls -d "$CACHE/src/"$2 | head -1
}

# The Debian version of an unpacked source package.
source_version() { # source folder
    sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$1/debian/changelog"
}

# What a library's build depends on: its source's version, its recipe,
# and the keys of the libraries it is built on.
key_of() { # source folder, build function, keys it builds on...
    v=$(source_version "$1"); f=$2; shift 2
    r=$({ printf '%s\n' "$SCRIPT_TEXT" | awk -v f="$f() {" '$0 == f { on = 1 } on { print } on && /^}$/ { exit }'
        cat "$TOOLCHAIN"; "$CXX" --version | head -1; echo "$QT_HOST"; } | sha256sum | cut -c1-16)
    printf 'source %s\nrecipe %s' "$v" "$r"
    for k in "$@"; do printf '\non %s' "$(echo "$k" | sha256sum | cut -c1-16)"; done
}
stamp_ok() { # name, key
    [ -e "$CACHE/stamp/$1" ] && [ "$(cat "$CACHE/stamp/$1")" = "$2" ]
}
stamp() { # name, key
    printf '%s\n' "$2" >"$CACHE/stamp/$1"
}
cached() { # name, key
    say "$1 from the cache ($(echo "$2" | tr '\n' ' '))"
}

CC="$HOST-gcc-posix"
CXX="$HOST-g++-posix"

# CMake's view of the cross build: the MinGW compilers, and only the
# Windows prefixes searched for headers, libraries and packages, and
# pkg-config reading only the Windows prefix's files, so nothing of the
# host's leaks in.
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=""
TOOLCHAIN=$CACHE/toolchain.cmake
cat >"$TOOLCHAIN.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $HOST-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$HOST $PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmp -s "$TOOLCHAIN.new" "$TOOLCHAIN" || mv "$TOOLCHAIN.new" "$TOOLCHAIN"
rm -f "$TOOLCHAIN.new"
# The host's own Qt (Debian keeps its CMake files under the multiarch folder).
QT_HOST="-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -print-multiarch)/cmake"

# --- ICU: Qt's codecs, GB18030 among them -------------------------------

build_icu() {
    src=$(fetch_source icu 'icu-[0-9]*/')
    KEY_ICU=$(key_of "$src" build_icu)
    stamp_ok icu "$KEY_ICU" && { cached ICU "$KEY_ICU"; return 0; }
    rm -f "$CACHE/stamp/icu"
    src=${src}source
    phase "building ICU for Windows"
    # A cross build reads the host build's settings; only those are made.
    rm -rf "$CACHE/build/icu-host" "$CACHE/build/icu-win"
    mkdir -p "$CACHE/build/icu-host" "$CACHE/build/icu-win"
    (cd "$CACHE/build/icu-host" &&
        run_logged "$CACHE/build/icu-host.log" sh "$src/configure" --disable-tests \
            --disable-samples --disable-extras --disable-icuio --disable-layoutex &&
        run_logged "$CACHE/build/icu-host.log" make config/icucross.mk config/icucross.inc)
    # The libraries only, and data as a separate archive, filtered below.
    (cd "$CACHE/build/icu-win" &&
        run_logged "$CACHE/build/icu-win.log" sh "$src/configure" --host=$HOST \
            --with-cross-build="$CACHE/build/icu-host" --prefix="$PREFIX" \
            --disable-tests --disable-samples --disable-extras --disable-icuio \
            --disable-layoutex --disable-tools --with-data-packaging=archive \
            --enable-shared --disable-static CC="$CC" CXX="$CXX" &&
        mkdir -p lib bin &&
        for d in stubdata common i18n; do
            run_logged "$CACHE/build/icu-win.log" make -j"$JOBS" -C $d &&
            run_logged "$CACHE/build/icu-win.log" make -C $d install || exit 1
        done) || exit 1
    stamp icu "$KEY_ICU"
}

# ICU's data goes into its data library, icudt<version>.dll, which the
# other two load by name: found beside them, wherever the program is. Qt asks
# ICU for converters only; the data keeps the converter aliases and
# GB18030's table, nothing else.
build_icu_data() {
    src=$(fetch_source icu 'icu-[0-9]*/')
    key=$(key_of "$src" build_icu_data "$KEY_ICU")
    stamp_ok icu-data "$key" && { cached "ICU's data" "$key"; return 0; }
    rm -f "$CACHE/stamp/icu-data"
    src=${src}source
    phase "ICU's data, cut to the converters the program uses"
    full=$(ls "$src/data/in/"icudt*l.dat)
    name=$(basename "$full" .dat)           # icudt72l
    entry=$(echo "$name" | sed 's/l$//')    # icudt72: the entry point's name
    work="$CACHE/build/icu-data"
    rm -rf "$work"
    mkdir -p "$work"
    icupkg -l "$full" >"$work/items.txt"
    grep -v -E '(^|/)(cnvalias\.icu|gb18030\.cnv)$' "$work/items.txt" >"$work/remove.txt"
    run_logged "$work/log" icupkg -r "$work/remove.txt" "$full" "$work/$name.dat"
    run_logged "$work/log" genccode -d "$work" "$work/$name.dat"
    sed "s/${name}_dat/${entry}_dat/" "$work/${name}_dat.c" >"$work/data.c"
    run_logged "$work/log" "$CC" -shared -O2 -I"$PREFIX/include" -o "$PREFIX/bin/$entry.dll" \
        "$work/data.c" -Wl,--out-implib,"$PREFIX/lib/libicudt.dll.a"
    stamp icu-data "$key"
}

# --- libxml2 (the page engine's HTML parser) and uchardet ---------------

# A build folder configured with the same key is built on where it stopped
# (ninja knows what is done); any other is made anew.
configure_once() { # name, key, cmake arguments...
    name=$1; key=$2; shift 2
    if [ -e "$CACHE/build/$name.key" ] && [ "$(cat "$CACHE/build/$name.key")" = "$key" ]; then
        say "$name: going on with the build begun earlier"
        return 0
    fi
    rm -rf "$CACHE/build/$name" "$CACHE/build/$name.key"
    run_logged "$CACHE/build/$name.log" cmake -G Ninja -B "$CACHE/build/$name" "$@"
    printf '%s\n' "$key" >"$CACHE/build/$name.key"
}

cmake_dep() { # name, key, source folder, cmake options...
    name=$1; key=$2; src=$3; shift 3
    configure_once "$name" "$key" -S "$src" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
    run_logged "$CACHE/build/$name.log" cmake --build "$CACHE/build/$name" -j"$JOBS"
    run_logged "$CACHE/build/$name.log" cmake --install "$CACHE/build/$name"
}

build_libxml2() {
    src=$(fetch_source libxml2 'libxml2-[0-9]*/')
    key=$(key_of "$src" build_libxml2)
    stamp_ok libxml2 "$key" && { cached libxml2 "$key"; return 0; }
    rm -f "$CACHE/stamp/libxml2"
    phase "building libxml2 for Windows"
    # The HTML parser and tree only; the program hands it UTF-8.
    cmake_dep libxml2 "$key" "$src" -DBUILD_SHARED_LIBS=OFF \
        -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF \
        -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
        -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
        -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DOCB=OFF \
        -DLIBXML2_WITH_SCHEMAS=OFF -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_XINCLUDE=OFF \
        -DLIBXML2_WITH_XPTR=OFF -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_DEBUG=OFF
    stamp libxml2 "$key"
}

build_uchardet() {
    src=$(fetch_source uchardet 'uchardet-[0-9]*/')
    key=$(key_of "$src" build_uchardet)
    stamp_ok uchardet "$key" && { cached uchardet "$key"; return 0; }
    rm -f "$CACHE/stamp/uchardet"
    phase "building uchardet for Windows"
    cmake_dep uchardet "$key" "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC=ON -DBUILD_BINARY=OFF
    stamp uchardet "$key"
}

# cpp-httplib, the tests' stand-in for the public sources: one header, and
# the pkg-config file the build looks for.
build_httplib() {
    src=$(fetch_source cpp-httplib 'cpp-httplib-[0-9]*/')
    key=$(key_of "$src" build_httplib)
    stamp_ok httplib "$key" && { cached cpp-httplib "$key"; return 0; }
    mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
    cp "$src/httplib.h" "$PREFIX/include/"
    version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$src/httplib.h")
    printf 'prefix=%s\nName: cpp-httplib\nDescription: HTTP server and client, header only\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -lws2_32\n' \
        "$PREFIX" "$version" >"$PREFIX/lib/pkgconfig/cpp-httplib.pc"
    stamp httplib "$key"
}

# --- Qt: Core, Gui, Widgets, Network (Schannel) and Test ----------------

build_qt() {
    src=$(fetch_source qt6-base 'qt6-base-[0-9]*/')
    key=$(key_of "$src" build_qt "$KEY_ICU")
    stamp_ok qt "$key" && { cached Qt "$key"; return 0; }
    rm -f "$CACHE/stamp/qt"
    phase "building Qt for Windows (the long step)"
    # The host's Qt (same version) runs moc, rcc and uic. Everything the
    # program does not use is off. Direct2D goes with DirectWrite 3: this
    # Qt's windows plugin asks for the DirectWrite 3 font database whenever
    # that feature is on, but QtGui has it only with Direct2D; without both
    # the plugin uses GDI's fonts, and no second platform plugin is built.
    # Of Gui and Widgets, what no window of ours shows and no test runs is
    # off too (PDF, Markdown and ODF writing, movies, the graphics view,
    # MDI, calendars and date edits, wizards, colour dialogs...), and nothing
    # the zip or the wine tests use: 925 files compiled where there were 977
    # (Widgets 132 where there were 173), the zip 13.6 MB where it was 14.4.
    configure_once qt "$key" -S "$src" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" $QT_HOST \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_pkg_config=OFF -DFEATURE_icu=ON -DFEATURE_schannel=ON \
        -DINPUT_openssl=no -DFEATURE_openssl=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_freetype=ON \
        -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_networklistmanager=OFF -DFEATURE_tuiotouch=OFF \
        -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF \
        -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF \
        -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF \
        -DFEATURE_datetimeedit=OFF -DFEATURE_wizard=OFF -DFEATURE_undoview=OFF \
        -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_splashscreen=OFF \
        -DFEATURE_toolbox=OFF -DFEATURE_columnview=OFF -DFEATURE_keysequenceedit=OFF \
        -DFEATURE_colordialog=OFF -DFEATURE_errormessage=OFF
    run_logged "$CACHE/build/qt.log" cmake --build "$CACHE/build/qt" -j"$JOBS"
    run_logged "$CACHE/build/qt.log" cmake --install "$CACHE/build/qt"
    stamp qt "$key"
}

if [ "$ONLY" = fetch ]; then
    for p in icu libxml2 uchardet qt6-base cpp-httplib; do
        fetch_source $p "$p-[0-9]*/" >/dev/null
    done
    phase
    exit 0
fi
build_icu
build_icu_data
build_libxml2
build_uchardet
build_qt
[ $TESTS = 0 ] || build_httplib
if [ "$ONLY" = libraries ]; then
    phase
    exit 0
fi

# --- The program ---------------------------------------------------------

VERSION=$(sed -n 's/^project(Penwicket VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
OUT=$ROOT/build-win
mkdir -p "$OUT"

# The icon: drawn by the program's own painting code, built for this
# machine, then packed into an .ico (PNG images inside, as Windows reads them).
phase "drawing the icon"
run_logged "$OUT/host-icons.log" env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH \
    cmake -G Ninja -S "$ROOT" -B "$OUT/host" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPENWICKET_X11=OFF
run_logged "$OUT/host-icons.log" cmake --build "$OUT/host" --target penwicket_icons
python3 - "$OUT/host/icons" "$OUT/penwicket.ico" <<'PY'
import struct, sys
folder, out = sys.argv[1], sys.argv[2]
sizes = [16, 32, 48, 64, 128, 256]
images = [open(f"{folder}/{n}x{n}/apps/penwicket.png", "rb").read() for n in sizes]
head = struct.pack("<HHH", 0, 1, len(images))
offset = len(head) + 16 * len(images)
entries = b""
for n, data in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(out, "wb").write(head + entries + b"".join(images))
PY

phase "building penwicket.exe and penwicket-portal.exe"
run_logged "$OUT/build.log" cmake -G Ninja -S "$ROOT" -B "$OUT/build" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" $QT_HOST -DCMAKE_BUILD_TYPE=Release \
    -DPENWICKET_WINDOWS_ICON="$OUT/penwicket.ico" -DPENWICKET_BENCH=OFF \
    -DBUILD_TESTING=$([ $TESTS = 1 ] && echo ON || echo OFF)
run_logged "$OUT/build.log" cmake --build "$OUT/build" -j"$JOBS"

# Qt's Chinese texts where this Qt looks for them, for the tests.
mkdir -p "$PREFIX/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$PREFIX/translations/"

# The zip: the program and the relay, the DLLs they load, Qt's plugins for
# the desktop, its style, and TLS, the relay's windowless platform (it draws
# the charts), Qt's Chinese texts, and a qt.conf that tells Qt to look for
# them beside the executable.
phase "packing the zip"
STAGE=$OUT/Penwicket-$VERSION-win64
rm -rf "$STAGE"
mkdir -p "$STAGE/plugins/platforms" "$STAGE/plugins/styles" "$STAGE/plugins/tls" \
    "$STAGE/translations"
cp "$OUT/build/penwicket.exe" "$OUT/build/relay/penwicket-portal.exe" "$STAGE/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do cp "$PREFIX/bin/$dll.dll" "$STAGE/"; done
cp "$PREFIX/bin/"icu*.dll "$STAGE/"
cp "$PREFIX/plugins/platforms/qwindows.dll" "$PREFIX/plugins/platforms/qoffscreen.dll" \
    "$STAGE/plugins/platforms/"
cp "$PREFIX/plugins/styles/qwindowsvistastyle.dll" "$STAGE/plugins/styles/"
cp "$PREFIX/plugins/tls/qschannelbackend.dll" "$STAGE/plugins/tls/"
GCCDIR=$(dirname "$($CXX -print-libgcc-file-name)")
cp "$GCCDIR/libstdc++-6.dll" "$GCCDIR/libgcc_s_seh-1.dll" "/usr/$HOST/lib/libwinpthread-1.dll" "$STAGE/"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$STAGE/translations/"
printf '[Paths]\r\nPrefix = .\r\n' >"$STAGE/qt.conf"
"$HOST-strip" "$STAGE/"*.exe "$STAGE/"*.dll "$STAGE/plugins/"*/*.dll

# What it is, in Chinese, as Notepad reads it (UTF-8 with a mark, CRLF).
{ printf '\357\273\277'; sed "s/@VERSION@/$VERSION/g" "$ROOT/data/windows/说明.txt" | sed 's/$/\r/'; } \
    >"$STAGE/说明.txt"
# The notices of every library shipped, from the sources they were built
# from, and a list of which file covers which DLL.
LIC=$STAGE/licenses
mkdir -p "$LIC"
notice() { # name in the zip, the file (a glob)
    f=$(ls -d $2 2>/dev/null | head -1)
    [ -n "$f" ] && [ -s "$f" ] || fail "no licence notice at $2"
    cp "$f" "$LIC/$1"
}
notice Qt.txt "$CACHE/src/qt6-base-[0-9]*/debian/copyright"
notice ICU.txt "$CACHE/src/icu-[0-9]*/LICENSE"
notice libxml2.txt "$CACHE/src/libxml2-[0-9]*/Copyright"
notice uchardet.txt "$CACHE/src/uchardet-[0-9]*/debian/copyright"
notice gcc-runtime.txt /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
notice mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright
for t in GPL-2 GPL-3 LGPL-2.1 LGPL-3 MPL-1.1; do notice $t.txt /usr/share/common-licenses/$t; done
{
    echo "Penwicket $VERSION: the libraries in this folder and their notices"
    echo "(Qt's notice covers the FreeType, HarfBuzz, PCRE2, libpng and zlib built into it)."
    echo
    for f in $(cd "$STAGE" && find . -name '*.dll' | sed 's|^\./||' | sort); do
        case $(basename "$f") in
            Qt6*|q*.dll) n=Qt.txt ;;
            icu*) n=ICU.txt ;;
            libstdc++-6.dll|libgcc_s_seh-1.dll) n=gcc-runtime.txt ;;
            libwinpthread-1.dll) n=mingw-w64.txt ;;
            *) fail "no notice known for $f" ;;
        esac
        echo "$f: $n"
    done
    echo "penwicket.exe, penwicket-portal.exe (libxml2 and uchardet built in): libxml2.txt, uchardet.txt"
    echo "Texts of the licences named in them: GPL-2.txt GPL-3.txt LGPL-2.1.txt LGPL-3.txt MPL-1.1.txt"
} >"$LIC/README.txt"
sed -i 's/$/\r/' "$LIC/README.txt"

ZIP=$OUT/Penwicket-$VERSION-win64.zip
rm -f "$ZIP"
# Written by Python's zipfile, which marks names as UTF-8 (bit 11), so that
# Explorer shows 说明.txt as such on every code page; Info-ZIP writes the
# bytes unmarked, which a Chinese Windows reads as GBK.
python3 - "$OUT" "$(basename "$STAGE")" "$ZIP" <<'PY'
import os, sys, zipfile
base, top, out = sys.argv[1:4]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(os.path.join(base, top)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, base))
PY
# Checksums of the zip and of every program and library in it, as
# sha256sum and PowerShell's Get-FileHash check them.
(cd "$OUT" && sha256sum "$(basename "$ZIP")" &&
    find "$(basename "$STAGE")" \( -name '*.exe' -o -name '*.dll' \) | sort | xargs sha256sum) \
    >"$OUT/SHA256SUMS"
say "wrote $ZIP ($(du -k "$ZIP" | cut -f1) KB) and $OUT/SHA256SUMS"

[ $TESTS = 1 ] || { phase; exit 0; }
phase "the tests under wine"
sh "$ROOT/tests/windows/run.sh" "$OUT" "$STAGE" || fail "the tests under wine"
phase
say "done"
exit 0
}
