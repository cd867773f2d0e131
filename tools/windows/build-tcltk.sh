#!/usr/bin/env bash
# Cross-builds Tcl and Tk 8.6 for 64-bit Windows, as static libraries,
# from Debian's source packages (tcl8.6, tk8.6):
#     build-tcltk.sh [WINDIR]       (default: build-win)
# installs them under WINDIR/tcltk: include/, lib/libtcl86.a,
# lib/libtclstub86.a, lib/libtk86.a, lib/libtkstub86.a, the library
# scripts in lib/tcl8.6, lib/tcl8/ and lib/tk8.6, and Tk's resource
# script with what it includes in rc/. Does nothing when WINDIR/tcltk
# was built from the source versions apt-get source fetches today.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/lib.sh"
windir=$(lib_build_dir "${1:-build-win}")
prefix=$windir/tcltk
jobs=${JOBS:-$(nproc)}

stamp=$(win_stamp "$0" tcl8.6 tk8.6)
if win_up_to_date "$prefix" "$stamp"; then
  echo "Tcl/Tk for Windows up to date in $prefix"
  exit 0
fi

# build NAME SRC CONFIGURE-ARGS...
#	Configures SRC/win for the cross target in WINDIR/obj/NAME, builds
#	and installs it under the prefix.
build() {
  local name=$1 src=$2 obj=$windir/obj/$1
  shift 2
  rm -rf "$obj"
  mkdir -p "$obj"
  (cd "$obj" &&
    "$src/win/configure" --host=$win_host --enable-64bit --disable-shared \
      --enable-threads --prefix="$prefix" "$@" >configure.log 2>&1 ||
    { tail -20 configure.log >&2; exit 1; }
    make -j"$jobs" >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
    make install >install.log 2>&1 || { tail -30 install.log >&2; exit 1; })
}

echo "cross-building Tcl and Tk for Windows into $prefix"
rm -rf "$prefix"
tcl=$(win_fetch_source "$windir" tcl8.6 "$(win_source_version tcl8.6)")
tk=$(win_fetch_source "$windir" tk8.6 "$(win_source_version tk8.6)")
build tcl "$tcl"
build tk "$tk" --with-tcl="$windir/obj/tcl"
# Tk's resources (cursors, the dialogs' texts), compiled into the program.
mkdir -p "$prefix/rc"
cp -r "$tk/win/rc/." "$prefix/rc/"
printf '%s\n' "$stamp" > "$prefix/.source"
