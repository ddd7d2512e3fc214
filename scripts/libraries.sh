#!/bin/sh
# Builds the libraries the engine reads GeoJSON, GPX and Excel workbooks
# with (simdjson, expat, zlib, minizip) for a build whose machine has none
# of its own: the web page (emscripten) and the 32-bit Windows programs
# (mingw-w64). They come from Debian's source packages: emscripten's ports
# would be downloaded, mingw-w64 has no such packages, and nothing but
# Debian's archive is at hand.
#   sh scripts/libraries.sh emscripten|mingw-i686 DIR
# Installs static libraries and their headers under DIR/prefix (include/,
# lib/, simdjson's and expat's CMake files, each licence in
# share/licenses/NAME/licence.txt), where the build's CMake finds
# them through CMAKE_FIND_ROOT_PATH; the sources are fetched once into
# DIR/src, and a second run with the same sources and script does nothing.
set -eu
toolchain=$1
dir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir/src"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
jobs=${JOBS:-4}
# A change of this script builds the libraries anew.
recipe=$(cksum <"$here/scripts/libraries.sh" | cut -d' ' -f1)

# Each library compiled like the engine: exceptions on, no contraction into
# fused multiply-adds; on 32-bit Windows SSE2 arithmetic, as the engine's
# numbers are computed there.
case $toolchain in
emscripten)
    flags="-O2 -fexceptions -ffp-contract=off"
    cmake_toolchain=
    cc=emcc
    ar=emar
    ;;
mingw-i686)
    flags="-O2 -msse2 -mfpmath=sse -ffp-contract=off"
    cmake_toolchain=$here/cmake/mingw-i686.cmake
    cc=i686-w64-mingw32-gcc-posix
    ar=i686-w64-mingw32-ar
    ;;
*)
    echo "scripts/libraries.sh: no such toolchain: $toolchain (emscripten or mingw-i686)" >&2
    exit 2
    ;;
esac

fetch() {  # package; sets source_dir and version
    cd "$dir/src"
    if ! ls -d "$1"-*/ >/dev/null 2>&1; then
        if ! apt-get source --only-source "$1" >"$dir/src/$1.log" 2>&1; then
            cat "$dir/src/$1.log" >&2
            echo "scripts/libraries.sh: could not fetch Debian's source of $1 (is a deb-src entry there? make deps adds one)" >&2
            exit 1
        fi
    fi
    source_dir=$(ls -d "$dir/src/$1"-*/ | head -n 1)
    source_dir=${source_dir%/}
    version=$(basename "$source_dir")
}

built() { [ -f "$prefix/.built-$toolchain-$version-$recipe" ]; }
# Each library's licence beside it, for the programs that link it in to
# carry (the Windows zip's NOTICE.txt): its own file, in the source's folder.
licence() {  # package, the licence file in its source
    mkdir -p "$prefix/share/licenses/$1"
    cp "$source_dir/$2" "$prefix/share/licenses/$1/licence.txt"
}
mark_built() { touch "$prefix/.built-$toolchain-$version-$recipe"; }
fail() {  # log
    tail -n 40 "$1" >&2
    exit 1
}

cmake_library() {  # package, the folder of its CMakeLists.txt in the source, its CMake options
    package=$1
    subfolder=$2
    shift 2
    fetch "$package"
    built && return 0
    build=$dir/build-$package
    log=$build.log
    rm -rf "$build"
    if [ "$toolchain" = emscripten ]; then
        set -- emcmake cmake "$@"
    else
        set -- cmake -DCMAKE_TOOLCHAIN_FILE="$cmake_toolchain" "$@"
    fi
    "$@" -S "$source_dir/$subfolder" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -fexceptions" \
        -DBUILD_SHARED_LIBS=OFF >"$log" 2>&1 || fail "$log"
    # Debian's fixes to expat test XML_DTD's value (#if XML_DTD == 1), as its
    # autotools build defines it; the header of expat's CMake build defines
    # it empty.
    if [ -f "$build/expat_config.h" ]; then
        sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$build/expat_config.h"
    fi
    { cmake --build "$build" -j "$jobs" && cmake --install "$build"; } >>"$log" 2>&1 || fail "$log"
    licence "$package" "$licence_file"
    mark_built
}

# zlib and minizip: their C files compiled and archived directly. zlib's
# Windows makefile is not in Debian's source (it is stripped from the
# tarball), its CMake build makes a DLL beside the archive, and minizip's
# autotools build expects zlib installed for the target; a handful of files
# with the toolchain's compiler is the same library without any of that.
archive() {  # library name, header folder under include/ ("" for none), headers, --, sources
    name=$1
    headers_to=$prefix/include/$2
    shift 2
    headers=
    while [ "$1" != -- ]; do headers="$headers $1"; shift; done
    shift
    build=$dir/build-$name
    log=$build.log
    rm -rf "$build"
    mkdir -p "$build" "$headers_to" "$prefix/lib"
    : >"$log"
    objects=
    for source in "$@"; do
        object=$build/$(basename "$source" .c).o
        # shellcheck disable=SC2086
        $cc $flags -I"$prefix/include" -c "$source_dir/$source" -o "$object" >>"$log" 2>&1 || fail "$log"
        objects="$objects $object"
    done
    rm -f "$prefix/lib/lib$name.a"
    # shellcheck disable=SC2086
    $ar rcs "$prefix/lib/lib$name.a" $objects >>"$log" 2>&1 || fail "$log"
    for header in $headers; do cp "$source_dir/$header" "$headers_to/"; done
}

licence_file=LICENSE
cmake_library simdjson . -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=OFF
licence_file=expat/COPYING
cmake_library expat expat -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF

fetch zlib
if ! built; then
    # What zlib's configure writes into zconf.h for both targets, which
    # have unistd.h and stdarg.h (its own sed lines).
    sed -e "/^#ifdef HAVE_UNISTD_H.* may be/s/def HAVE_UNISTD_H\(.*\) may be/ 1\1 was/" \
        -e "/^#ifdef HAVE_STDARG_H.* may be/s/def HAVE_STDARG_H\(.*\) may be/ 1\1 was/" \
        "$source_dir/zconf.h.in" >"$source_dir/zconf.h"
    archive z "" zlib.h zconf.h -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
        gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
    licence zlib LICENSE
    mark_built
fi

fetch minizip
if ! built; then
    windows_files=
    [ "$toolchain" = mingw-i686 ] && windows_files=iowin32.c
    # shellcheck disable=SC2086
    archive minizip minizip crypt.h ioapi.h mztools.h unzip.h zip.h -- ioapi.c mztools.c unzip.c zip.c $windows_files
    [ -n "$windows_files" ] && cp "$source_dir/iowin32.h" "$prefix/include/minizip/"
    # minizip has no licence file of its own: its headers give zlib's
    # licence, which Debian's record of the package holds in full.
    licence minizip debian/copyright
    mark_built
fi
