#!/usr/bin/env bash
# Cross-builds the converter's netCDF-C for 64-bit Windows, with HDF5 (and
# zlib, libz-mingw-w64-dev) for netCDF-4, as static libraries, from
# Debian's source packages (hdf5, netcdf):
#     build-netcdf.sh [WINDIR]      (default: build-win)
# installs include/ and lib/libnetcdf.a, libhdf5_hl.a, libhdf5.a under
# WINDIR/netcdf. The versions are those of the Linux build's libraries
# (the installed libhdf5-dev and libnetcdf-dev), so that both converters
# write the same files. Does nothing when WINDIR/netcdf was built from
# these versions by this same script. HDF5's build runs its H5detect.exe
# through Wine (WINEPREFIX, default WINDIR/wine).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/lib.sh"
windir=$(lib_build_dir "${1:-build-win}")
prefix=$windir/netcdf
jobs=${JOBS:-$(nproc)}
toolchain=$lib_top/cmake/windows-toolchain.cmake
WINEPREFIX=${WINEPREFIX:-$(win_wine_prefix "$windir")}
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# linux_source_version PACKAGE
#	Prints the source version of the installed binary PACKAGE (the
#	Linux build's library); nothing when it is not installed.
linux_source_version() {
  dpkg-query -W -f '${source:Version}' "$1" 2>/dev/null || true
}

hdf5_version=$(linux_source_version libhdf5-dev)
netcdf_version=$(linux_source_version libnetcdf-dev)
stamp="hdf5=$hdf5_version netcdf=$netcdf_version script=$(sha256sum <"$0" | cut -c1-16)"
if win_up_to_date "$prefix" "$stamp"; then
  echo "netCDF-C and HDF5 for Windows up to date in $prefix"
  exit 0
fi
for v in "$hdf5_version" "$netcdf_version"; do
  if [ -z "$v" ]; then
    echo "build-netcdf.sh: libhdf5-dev and libnetcdf-dev must be installed" \
      "(tools/install-deps.sh windows)" >&2
    exit 1
  fi
done
if [ ! -f "/usr/$win_host/lib/libz.a" ]; then
  echo "build-netcdf.sh: /usr/$win_host/lib/libz.a is missing" \
    "(libz-mingw-w64-dev; tools/install-deps.sh windows)" >&2
  exit 1
fi

# step LOG COMMAND...
#	Runs COMMAND with its output in LOG; on failure shows the end of
#	LOG and fails.
step() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
}

echo "cross-building HDF5 and netCDF-C for Windows into $prefix"
start=$SECONDS
rm -rf "$prefix"
hdf5=$(win_fetch_source "$windir" hdf5 "$hdf5_version")
netcdf=$(win_fetch_source "$windir" netcdf "$netcdf_version")
zlib=(-DZLIB_LIBRARY="/usr/$win_host/lib/libz.a"
  -DZLIB_INCLUDE_DIR="/usr/$win_host/include")

# HDF5: <sys/wait.h> is POSIX only. H5detect and H5make_libsettings run
# through Wine, as do its configure probes; a probe that writes its
# answer into its current directory writes into the directory cmake was
# started in, so the probe is given the path the answer is read from.
obj=$windir/obj/hdf5
rm -rf "$obj"
mkdir -p "$obj"
sed -i 's|^#include <sys/wait.h>|#ifndef _WIN32\n#include <sys/wait.h>\n#endif|' \
  "$hdf5/src/H5private.h"
sed -i "s|fopen(\\\\\"pac_Cconftest.out|fopen(\\\\\"$obj/pac_Cconftest.out|" \
  "$hdf5/config/cmake/ConfigureChecks.cmake"
step "$obj/build.log" cmake -S "$hdf5" -B "$obj" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMARLUME_WIN_DIR="$windir" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHDF5_BUILD_TOOLS=OFF \
  -DHDF5_BUILD_UTILS=OFF -DHDF5_BUILD_EXAMPLES=OFF -DHDF5_BUILD_CPP_LIB=OFF \
  -DHDF5_BUILD_FORTRAN=OFF -DHDF5_BUILD_JAVA=OFF -DHDF5_BUILD_HL_LIB=ON \
  -DHDF5_ENABLE_Z_LIB_SUPPORT=ON -DHDF5_ENABLE_SZIP_SUPPORT=OFF \
  -DZLIB_USE_EXTERNAL=OFF "${zlib[@]}"
step "$obj/build.log" cmake --build "$obj" -j"$jobs"
step "$obj/build.log" cmake --install "$obj"

# netCDF-C: its lookup of HDF5 does not work across compilers, so the
# libraries are named; no DAP, byte ranges, NCZarr, plugins or utilities
# (the converter reads and writes local files only).
obj=$windir/obj/netcdf
rm -rf "$obj"
mkdir -p "$obj"
step "$obj/build.log" cmake -S "$netcdf" -B "$obj" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMARLUME_WIN_DIR="$windir" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DENABLE_TESTS=OFF -DBUILD_UTILITIES=OFF \
  -DENABLE_EXAMPLES=OFF -DENABLE_DAP=OFF -DENABLE_BYTERANGE=OFF \
  -DENABLE_NCZARR=OFF -DENABLE_PLUGINS=OFF -DENABLE_FILTER_TESTING=OFF \
  -DENABLE_NCZARR_FILTERS=OFF -DENABLE_LIBXML2=OFF -DENABLE_DOXYGEN=OFF \
  -DENABLE_HDF5=ON -DENABLE_NETCDF_4=ON -DENABLE_CDF5=ON \
  -DHDF5_C_LIBRARY="$prefix/lib/libhdf5.a" \
  -DHDF5_HL_LIBRARY="$prefix/lib/libhdf5_hl.a" \
  -DHDF5_INCLUDE_DIR="$prefix/include" "${zlib[@]}"
step "$obj/build.log" cmake --build "$obj" -j"$jobs"
step "$obj/build.log" cmake --install "$obj"

printf '%s\n' "$stamp" >"$prefix/.source"
echo "HDF5 $hdf5_version and netCDF-C $netcdf_version for Windows in" \
  "$prefix ($((SECONDS - start)) s)"
