#!/usr/bin/env bash
# Installs the Debian packages of one set of tools/debian-packages that
# are missing:
#     install-deps.sh [run|windows|test]            (default: test)
#     install-deps.sh --dry-run [run|windows|test]  names what it would install
#     install-deps.sh --list [run|windows|test]     prints the set, one a line
# "run" is what building the two programs, making the sample data and
# starting the viewer need (make run); "windows" is the run set and what
# the Windows build needs (make windows); "test" is everything (make
# test): those and the developers' tools. Runs apt-get update only when
# something is missing; does nothing when everything is present. For the
# windows and test sets it also makes Debian's source packages reachable
# (apt-get source), adding a deb-src entry for bookworm when the machine
# has none.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages"

usage() {
  echo "usage: install-deps.sh [--dry-run | --list] [run|windows|test]" >&2
  exit 2
}

mode=install
case ${1:-} in
  --dry-run|-n) mode=dry-run; shift ;;
  --list) mode=list; shift ;;
esac
want=${1:-test}
case $want in run|windows|test) ;; *) usage ;; esac
[ $# -le 1 ] || usage

# packages SET
#	Prints the packages of SET: the [run] lines, for "windows" the
#	[windows] lines too, for "test" every line. A package outside a
#	set, or a set of another name, is an error of the list.
packages() {
  local set="" line n=0
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    line=${line%%#*}
    line=${line//[[:space:]]/}
    case $line in
      '') continue ;;
      '[run]'|'[windows]'|'[test]') set=${line//[][]/}; continue ;;
      '['*) echo "$list:$n: unknown set $line" >&2; return 1 ;;
    esac
    if [ -z "$set" ]; then
      echo "$list:$n: $line is in no set ([run], [windows] or [test])" >&2
      return 1
    fi
    if [ "$set" = run ] || [ "$1" = test ] || [ "$set" = "$1" ]; then
      printf '%s\n' "$line"
    fi
  done < "$list"
}

wanted=$(packages "$want")
if [ "$mode" = list ]; then
  printf '%s\n' "$wanted"
  exit 0
fi

# APT's configuration directory; the tests point MARLUME_APT_DIR at one
# of their own.
apt_dir=${MARLUME_APT_DIR:-/etc/apt}

# has_source_entry
#	True when some APT source list has a deb-src entry, in the one-line
#	form or the deb822 form of sources.list.d/*.sources.
has_source_entry() {
  local f
  for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list \
      "$apt_dir"/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    grep -Eq '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "$f" && return 0
  done
  return 1
}

# The deb-src entry the Windows build's apt-get source uses, written only
# when no source entry exists (so a machine's own mirror is kept), under
# a name of the project's own so that running again finds it.
source_list=$apt_dir/sources.list.d/marlume-deb-src.sources
need_sources=no
if [ "$want" != run ] && ! has_source_entry; then
  need_sources=yes
fi

missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ] && [ $need_sources = no ]; then
  [ "$mode" = dry-run ] && echo "nothing to install for the $want set"
  exit 0
fi
if [ "$mode" = dry-run ]; then
  [ ${#missing[@]} -eq 0 ] || echo "would install: ${missing[*]}"
  [ $need_sources = no ] || echo "would add the deb-src entry $source_list"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -eq 0 ] || echo "missing Debian packages: ${missing[*]}" >&2
  [ $need_sources = no ] || echo "no deb-src entry for apt-get source" >&2
  echo "run as root$([ ${#missing[@]} -eq 0 ] ||
    echo ", or install them with: sudo apt-get install ${missing[*]}")" >&2
  exit 1
fi
if [ $need_sources = yes ]; then
  echo "adding $source_list"
  cat > "$source_list.tmp" <<'END'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
END
  mv "$source_list.tmp" "$source_list"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get install -y -qq "${missing[@]}"
fi
