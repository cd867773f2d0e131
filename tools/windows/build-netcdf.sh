#!/usr/bin/env bash
# Cross-builds the converter's libraries for 64-bit Windows from Debian's
# source packages: HDF5 (with zlib, for netCDF-4), netCDF-C and giflib,
# all static, installed under BUILDWIN/deps (include/, lib/):
#     build-netcdf.sh [BUILDWIN]        (default: build-win)
# The versions are those of the Linux build's libraries (the installed
# libhdf5-dev, libnetcdf-dev, libgif-dev), so that both programs write
# the same files. Nothing is done when BUILDWIN/deps already holds these
# versions built by this script; otherwise everything is rebuilt.
# HDF5's build runs its H5detect.exe through Wine (WINEPREFIX, default
# BUILDWIN/wine). JOBS (default 4) compile jobs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
buildwin=${1:-build-win}
mkdir -p "$buildwin"
buildwin=$(cd "$buildwin" && pwd)
jobs=${JOBS:-4}
toolchain=${MARLUME_WIN_TOOLCHAIN:-$here/mingw-toolchain.cmake}
triple=x86_64-w64-mingw32
sysroot=/usr/$triple
prefix=$buildwin/deps
work=$buildwin/deps-src
export WINEPREFIX=${WINEPREFIX:-$buildwin/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# source_version PACKAGE
#	Prints the source version of the installed binary PACKAGE.
source_version() {
  dpkg-query -W -f '${source:Version}' "$1" 2>/dev/null || {
    echo "build-netcdf.sh: $1 is not installed (tools/install-deps.sh)" >&2
    return 1
  }
}

hdf5_version=$(source_version libhdf5-dev)
netcdf_version=$(source_version libnetcdf-dev)
gif_version=$(source_version libgif-dev)
stamp="hdf5 $hdf5_version
netcdf $netcdf_version
giflib $gif_version
script $(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)"
if [ -f "$prefix/.versions" ] && [ "$(cat "$prefix/.versions")" = "$stamp" ]; then
  exit 0
fi

for tool in $triple-gcc-posix $triple-g++-posix wine cmake dpkg-source; do
  command -v "$tool" >/dev/null || {
    echo "build-netcdf.sh: $tool is missing (tools/install-deps.sh)" >&2
    exit 1
  }
done
[ -f "$sysroot/lib/libz.a" ] || {
  echo "build-netcdf.sh: $sysroot/lib/libz.a is missing (libz-mingw-w64-dev)" >&2
  exit 1
}

rm -rf "$prefix" "$work"
mkdir -p "$prefix/include" "$prefix/lib" "$work"
start=$SECONDS
log=$buildwin/deps.log
: >"$log"
trap 'echo "build-netcdf.sh: failed; the end of $log:" >&2; tail -20 "$log" >&2' ERR

# fetch PACKAGE VERSION
#	Downloads and unpacks Debian's source package PACKAGE at VERSION
#	(its patches applied) into the work directory, through an apt
#	configuration of its own that lists bookworm's sources, so that
#	the machine needs no deb-src entry.
fetch() {
  local apt=$buildwin/apt
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  if [ ! -f "$apt/sources.list" ]; then
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    echo "deb-src http://deb.debian.org/debian bookworm main" >"$apt/sources.list.new"
    mv "$apt/sources.list.new" "$apt/sources.list"
  fi
  if ! ls "$apt/lists/"*Sources* >/dev/null 2>&1; then
    apt-get "${opts[@]}" -qq update
  fi
  (cd "$work" && apt-get "${opts[@]}" -qq source "$1=$2" >/dev/null)
}

fetch hdf5 "$hdf5_version"
fetch netcdf "$netcdf_version"
fetch giflib "$gif_version"
hdf5_src=$(echo "$work"/hdf5-[0-9]*/)
netcdf_src=$(echo "$work"/netcdf-[0-9]*/)
gif_src=$(echo "$work"/giflib-[0-9]*/)

# HDF5: <sys/wait.h> is POSIX only; H5detect and H5make_libsettings run
# through the toolchain's emulator (Wine). A configure check writes its
# answer into the current directory of the program it runs, which for a
# program run through the emulator is not the build directory it reads
# the answer from: the program is given that directory.
sed -i 's|^#include <sys/wait.h>|#ifndef _WIN32\n#include <sys/wait.h>\n#endif|' \
  "$hdf5_src/src/H5private.h"
sed -i "s|fopen(\\\\\"pac_Cconftest.out|fopen(\\\\\"$work/hdf5-build/pac_Cconftest.out|" \
  "$hdf5_src/config/cmake/ConfigureChecks.cmake"
cmake -S "$hdf5_src" -B "$work/hdf5-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHDF5_BUILD_TOOLS=OFF \
  -DHDF5_BUILD_UTILS=OFF -DHDF5_BUILD_EXAMPLES=OFF -DHDF5_BUILD_CPP_LIB=OFF \
  -DHDF5_BUILD_FORTRAN=OFF -DHDF5_BUILD_JAVA=OFF -DHDF5_BUILD_HL_LIB=ON \
  -DHDF5_ENABLE_Z_LIB_SUPPORT=ON -DHDF5_ENABLE_SZIP_SUPPORT=OFF \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
  -DZLIB_USE_EXTERNAL=OFF -DHDF5_INSTALL_NO_DEVELOPMENT=OFF >>"$log" 2>&1
cmake --build "$work/hdf5-build" -j"$jobs" >>"$log" 2>&1
cmake --install "$work/hdf5-build" >>"$log" 2>&1
hdf5_lib=$(ls "$prefix"/lib/libhdf5.a "$prefix"/lib/libhdf5-static.a 2>/dev/null | head -1)
hdf5_hl=$(ls "$prefix"/lib/libhdf5_hl.a "$prefix"/lib/libhdf5_hl-static.a 2>/dev/null | head -1)

# netCDF-C: its HDF5 lookup does not work across compilers, so the
# libraries are named; no DAP, byte ranges, plugins or utilities (the
# converter reads and writes local files only).
cmake -S "$netcdf_src" -B "$work/netcdf-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMARLUME_WIN_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DENABLE_TESTS=OFF -DBUILD_UTILITIES=OFF \
  -DENABLE_EXAMPLES=OFF -DENABLE_DAP=OFF -DENABLE_BYTERANGE=OFF \
  -DENABLE_NCZARR=OFF -DENABLE_PLUGINS=OFF -DENABLE_FILTER_TESTING=OFF \
  -DENABLE_NCZARR_FILTERS=OFF -DENABLE_LIBXML2=OFF -DENABLE_DOXYGEN=OFF \
  -DENABLE_HDF5=ON -DENABLE_NETCDF_4=ON -DENABLE_CDF5=ON \
  -DHDF5_C_LIBRARY="$hdf5_lib" -DHDF5_HL_LIBRARY="$hdf5_hl" \
  -DHDF5_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
  >>"$log" 2>&1
cmake --build "$work/netcdf-build" -j"$jobs" >>"$log" 2>&1
cmake --install "$work/netcdf-build" >>"$log" 2>&1

# giflib: the library's sources alone, without its utilities.
(
  cd "$gif_src"
  for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash \
    openbsd-reallocarray; do
    $triple-gcc-posix -O2 -c "$c.c" -o "$work/gif-$c.o"
  done
  $triple-ar rcs "$prefix/lib/libgif.a" "$work"/gif-*.o
  cp gif_lib.h "$prefix/include/"
)

rm -rf "$work"
printf '%s\n' "$stamp" >"$prefix/.versions"
echo "build-netcdf.sh: HDF5 $hdf5_version, netCDF-C $netcdf_version," \
  "giflib $gif_version in $prefix ($((SECONDS - start)) s)"
