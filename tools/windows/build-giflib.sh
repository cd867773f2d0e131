#!/usr/bin/env bash
# Cross-builds giflib for 64-bit Windows, as a static library, from
# Debian's source package (giflib):
#     build-giflib.sh [WINDIR]      (default: build-win)
# installs include/gif_lib.h and lib/libgif.a under WINDIR/giflib. Does
# nothing when WINDIR/giflib was built from the source version apt-get
# source fetches today.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/lib.sh"
windir=$(lib_build_dir "${1:-build-win}")
prefix=$windir/giflib

stamp=$(win_stamp "$0" giflib)
if win_up_to_date "$prefix" "$stamp"; then
  echo "giflib for Windows up to date in $prefix"
  exit 0
fi

echo "cross-building giflib for Windows into $prefix"
rm -rf "$prefix"
src=$(win_fetch_source "$windir" giflib "$(win_source_version giflib)")
obj=$windir/obj/giflib
rm -rf "$obj"
mkdir -p "$obj" "$prefix/include" "$prefix/lib"
# The library's own sources, as its Makefile lists them (the tools and
# their helpers aside).
for f in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
  $win_host-gcc -O2 -Wall -c "$src/$f.c" -o "$obj/$f.o" &
done
wait
$win_host-ar rcs "$prefix/lib/libgif.a" "$obj"/*.o
cp "$src/gif_lib.h" "$prefix/include/"
printf '%s\n' "$stamp" > "$prefix/.source"
