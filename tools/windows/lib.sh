# Helpers shared by the Windows cross-build scripts (tools/windows/).
# Source it after tools/lib.sh. The layout under the Windows build
# directory (build-win by default), kept stable for every such script:
#     src/NAME/      the unpacked Debian source package NAME
#     obj/NAME/      its out-of-tree build
#     PREFIX/        what it installs (tcltk: Tcl and Tk; giflib: giflib)
#     PREFIX/.source the source versions PREFIX was built from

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

# win_up_to_date PREFIX STAMP
#	True when PREFIX was built from the source versions STAMP names,
#	or when the versions cannot be looked up (no source index) and
#	PREFIX was built before: a build made once is kept without the
#	network.
win_up_to_date() {
  local prefix=$1 stamp=$2
  [ -f "$prefix/.source" ] || return 1
  case $stamp in
    *'='|*'= '*) return 0 ;;
  esac
  [ "$(cat "$prefix/.source")" = "$stamp" ]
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
