#!/usr/bin/env bash
# freebsd-configure.sh SOURCE_DIR CMAKE
#
# Configures the project (configure only, nothing is compiled against the
# stand-ins) for FreeBSD, through a toolchain file that sets
# CMAKE_SYSTEM_NAME=FreeBSD and searches only a stand-in root folder of
# empty files named as the tcl86, tk86 and X packages of FreeBSD install
# them under /usr/local (and zlib in the base system). Checks that the
# configuration chose FreeBSD's libraries, headers and scripts, and the
# nativeBSD platform module:
#   1. tclConfig.sh and tkConfig.sh empty: the FreeBSD names are found as
#      the fallback;
#   2. tclConfig.sh and tkConfig.sh naming another library folder and
#      header folder, as a Tcl built into its own prefix has them: those
#      are taken.
set -u
source_dir=$1
cmake=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/orlith-freebsd.XXXXXX") || exit 1
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL ($case_name): $*" >&2
    failures=$((failures + 1))
}

# The files of the stand-in layout, relative to its root.
layout=(
    usr/local/lib/libtcl86.a usr/local/lib/libtcl86.so
    usr/local/lib/libtk86.a usr/local/lib/libtk86.so
    usr/local/include/tcl8.6/tcl.h usr/local/include/tk8.6/tk.h
    usr/local/include/tcl8.6/generic/tclInt.h usr/local/include/tcl8.6/unix/tclUnixPort.h
    usr/local/include/tk8.6/generic/tkInt.h usr/local/include/tk8.6/unix/tkUnixPort.h
    usr/local/lib/tcl8.6/tclConfig.sh usr/local/lib/tcl8.6/init.tcl
    usr/local/lib/tcl8.6/tclIndex usr/local/lib/tcl8.6/encoding/utf-8.enc
    usr/local/lib/tcl8/8.5/msgcat-1.6.1.tm usr/local/lib/tcl8/8.5/tcltest-2.5.7.tm
    usr/local/lib/tk8.6/tkConfig.sh usr/local/lib/tk8.6/tk.tcl usr/local/lib/tk8.6/tclIndex
    usr/local/include/X11/X.h usr/local/include/X11/Xlib.h usr/local/include/X11/extensions/scrnsaver.h
    usr/local/include/X11/extensions/XShm.h usr/local/include/X11/Xft/Xft.h
    usr/local/lib/libX11.so usr/local/lib/libXss.so usr/local/lib/libXext.so
    usr/local/lib/libXft.so
    usr/local/include/fontconfig/fontconfig.h usr/local/lib/libfontconfig.so
    usr/local/include/freetype2/ft2build.h usr/local/include/freetype2/freetype/freetype.h
    usr/local/include/freetype2/freetype/config/ftheader.h usr/local/lib/libfreetype.so
    usr/include/zlib.h usr/lib/libz.so
    usr/local/include/nlohmann/json.hpp
)

# make_root ROOT: the stand-in layout under ROOT, and a toolchain file.
make_root() {
    local root=$1 f
    for f in "${layout[@]}"; do
        mkdir -p "$root/$(dirname "$f")"
        : >"$root/$f"
    done
    cat >"$root.toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME FreeBSD)
set(CMAKE_SYSTEM_PROCESSOR amd64)
set(CMAKE_FIND_ROOT_PATH "$root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would report this machine's packages: FreeBSD's .pc files
# would be in libdata/pkgconfig, which the stand-in leaves empty.
set(ENV{PKG_CONFIG_LIBDIR} "$root/usr/local/libdata/pkgconfig")
TOOLCHAIN
}

# configure NAME: configures into $work/NAME.build; the output is kept in
# $work/NAME.log.
configure() {
    local name=$1
    "$cmake" -S "$source_dir" -B "$work/$name.build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$work/$name.toolchain.cmake" -DBUILD_TESTING=OFF \
        >"$work/$name.log" 2>&1
}

# cache_value BUILD NAME: a value of BUILD's CMakeCache.txt.
cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# expect_cache BUILD NAME VALUE
expect_cache() {
    local got
    got=$(cache_value "$1" "$2")
    [ "$got" = "$3" ] || fail "$2 is \"$got\", not \"$3\""
}

# check_build NAME ROOT TCL_LIB TK_LIB TCL_INCLUDE TK_INCLUDE: what a
# configuration chose, from its cache and the generated build file.
check_build() {
    local name=$1 root=$2 build=$work/$1.build
    if [ ! -f "$build/build.ninja" ]; then
        fail "configure failed:"
        cat "$work/$name.log" >&2
        return
    fi
    grep -q 'set(CMAKE_SYSTEM_NAME "FreeBSD")' "$build"/CMakeFiles/*/CMakeSystem.cmake ||
        fail "the configuration is not for FreeBSD"
    expect_cache "$build" TCL_STATIC_LIB "$3"
    expect_cache "$build" TK_STATIC_LIB "$4"
    expect_cache "$build" TCL_INCLUDE_DIR "$5"
    expect_cache "$build" TK_INCLUDE_DIR "$6"
    expect_cache "$build" TCL_PRIVATE_INCLUDE_DIR "$5/generic"
    expect_cache "$build" TK_PRIVATE_INCLUDE_DIR "$6/generic"
    expect_cache "$build" TCL_CONFIG_SH "$root/usr/local/lib/tcl8.6/tclConfig.sh"
    expect_cache "$build" TK_CONFIG_SH "$root/usr/local/lib/tk8.6/tkConfig.sh"
    expect_cache "$build" TCL_SCRIPT_DIR "$root/usr/local/lib/tcl8.6"
    expect_cache "$build" TK_SCRIPT_DIR "$root/usr/local/lib/tk8.6"
    local lib
    for lib in X11 Xss Xext Xft; do
        expect_cache "$build" "X11_${lib}_LIB" "$root/usr/local/lib/lib$lib.so"
    done
    expect_cache "$build" Fontconfig_LIBRARY "$root/usr/local/lib/libfontconfig.so"
    expect_cache "$build" ZLIB_LIBRARY_RELEASE "$root/usr/lib/libz.so"
    grep -q "Platform module of disk shrinking: src/toolbox/disk/FreeBSD/nativeBSD.cpp" \
        "$work/$name.log" || fail "the configure output does not name nativeBSD"

    # The toolbox links the stand-in libraries (the X libraries as -l words
    # with the stand-in folder on the search path), and its core is built
    # (the commands library that both programs link) from nativeBSD and
    # not from nativeLinux.
    local link
    link=$(sed -n '/^build orlith-toolbox:/,/^$/p' "$build/build.ninja" | tr '\n' ' ')
    for lib in "$3" "$4" "-L$root/usr/local/lib" "-lX11" "-lXss" "-lXext" "-lXft" \
        "$root/usr/local/lib/libfontconfig.so" "$root/usr/local/lib/libfreetype.so"; do
        [[ $link == *" $lib "* ]] || fail "orlith-toolbox does not link $lib"
    done
    grep -q 'orlith_host_commands.dir/disk/FreeBSD/nativeBSD.cpp.o:' "$build/build.ninja" ||
        fail "the core is not built from nativeBSD.cpp"
    ! grep -q 'orlith_host_commands.dir/disk/Linux/' "$build/build.ninja" ||
        fail "the core is built from the Linux module"
}

# Empty configuration files: the FreeBSD names.
case_name=fallback
root=$work/fallback
make_root "$root"
configure fallback
check_build fallback "$root" \
    "$root/usr/local/lib/libtcl86.a" "$root/usr/local/lib/libtk86.a" \
    "$root/usr/local/include/tcl8.6" "$root/usr/local/include/tk8.6"

# Configuration files that name their own folders (a library name of
# their own too): what they name wins over the fallback, which is there as
# well.
case_name=config
root=$work/config
make_root "$root"
for f in opt/tcl/lib/libtcl86x.a opt/tcl/lib/libtk86x.a opt/tcl/include/tcl.h opt/tcl/include/tk.h \
    opt/tcl/include/generic/tclInt.h opt/tcl/include/generic/tkInt.h; do
    mkdir -p "$root/$(dirname "$f")"
    : >"$root/$f"
done
cat >"$root/usr/local/lib/tcl8.6/tclConfig.sh" <<'CONFIG'
# tclConfig.sh --
TCL_VERSION='8.6'
TCL_LIB_FILE='libtcl86x.so.1'
TCL_LIB_FLAG='-ltcl86x'
TCL_LIB_SPEC='-L/opt/tcl/lib -ltcl86x'
TCL_INCLUDE_SPEC='-I/opt/tcl/include'
TCL_SRC_DIR='/nonexistent/work/tcl8.6.13'
CONFIG
cat >"$root/usr/local/lib/tk8.6/tkConfig.sh" <<'CONFIG'
TK_VERSION='8.6'
TK_LIB_FLAG='-ltk86x'
TK_LIB_SPEC='-L/opt/tcl/lib -ltk86x'
TK_INCLUDE_SPEC='-I/opt/tcl/include'
TK_XINCLUDES='-I/usr/local/include'
CONFIG
configure config
check_build config "$root" \
    "$root/opt/tcl/lib/libtcl86x.a" "$root/opt/tcl/lib/libtk86x.a" \
    "$root/opt/tcl/include" "$root/opt/tcl/include"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "FreeBSD configuration: libraries, headers, scripts and nativeBSD chosen in both cases"
