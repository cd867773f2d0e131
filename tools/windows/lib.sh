# Helpers shared by the Windows cross-build scripts (tools/windows/).
# Source it after tools/lib.sh. The layout under the Windows build
# directory (build-win by default), kept stable for every such script:
#     src/NAME/      the unpacked Debian source package NAME
#     obj/NAME/      its out-of-tree build
#     PREFIX/        what it installs (tcltk: Tcl and Tk; giflib: giflib)
#     PREFIX/.source the source versions PREFIX was built from, and the
#                    build script's checksum (a changed script builds anew)

# The cross-compilation target, the compilers' prefix.
win_host=x86_64-w64-mingw32

# win_source_version PACKAGE
#	Prints the version of the Debian source package PACKAGE that
#	apt-get source would fetch; nothing when no source entry or index
#	serves it.
win_source_version() {
  apt-cache showsrc --only-source "$1" 2>/dev/null |
    awk '/^Version:/ { print $2; exit }'
}

# win_stamp SCRIPT PACKAGE...
#	Prints what a prefix is built from: each PACKAGE=VERSION of its
#	Debian source, and SCRIPT's checksum.
win_stamp() {
  local script=$1 pkg
  shift
  for pkg in "$@"; do
    printf '%s=%s ' "$pkg" "$(win_source_version "$pkg")"
  done
  printf 'script=%s\n' "$(sha256sum <"$script" | cut -c1-16)"
}

# win_up_to_date PREFIX STAMP
#	True when PREFIX was built from what STAMP names, or when the
#	versions cannot be looked up (no source index) and PREFIX was built
#	before by the same script: a build made once is kept without the
#	network.
win_up_to_date() {
  local prefix=$1 stamp=$2 old
  [ -f "$prefix/.source" ] || return 1
  old=$(cat "$prefix/.source")
  case " $stamp" in
    *'= '*) [ "${old##* }" = "${stamp##* }" ]; return ;;
  esac
  [ "$old" = "$stamp" ]
}

# win_fetch_source WINDIR PACKAGE VERSION
#	Unpacks the Debian source package PACKAGE at VERSION, with Debian's
#	patches applied, into WINDIR/src/PACKAGE (replacing an older one)
#	and prints that directory. Fails with a message when the source
#	cannot be had.
win_fetch_source() {
  local windir=$1 pkg=$2 version=$3 dl
  if [ -z "$version" ]; then
    echo "no Debian source package $pkg: a deb-src entry and apt-get" \
      "update are needed (as root: tools/install-deps.sh windows)" >&2
    return 1
  fi
  dl=$windir/src/.download-$pkg
  rm -rf "$dl" "$windir/src/$pkg"
  mkdir -p "$dl"
  # As root, apt fetches as its own user, who cannot write here.
  chmod 777 "$dl"
  (cd "$dl" && apt-get source -qq --download-only "$pkg=$version" >&2)
  dpkg-source --no-check -x "$dl"/*.dsc "$windir/src/$pkg" >/dev/null
  rm -rf "$dl"
  printf '%s\n' "$windir/src/$pkg"
}

# win_wine_prefix WINDIR
#	Makes the Wine prefix WINDIR/wine when it is missing (without Mono
#	and Gecko) with Wine's virtual desktop, in which windows have
#	title bars and an exit does not wait for a window manager, and
#	prints its path. Needs DISPLAY for the desktop's size only.
win_wine_prefix() {
  local prefix=$1/wine
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      wineboot -i >/dev/null 2>&1
    WINEPREFIX=$prefix WINEDEBUG=-all wine reg add \
      'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    WINEPREFIX=$prefix WINEDEBUG=-all wine reg add \
      'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
      >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
  fi
  printf '%s\n' "$prefix"
}
