#!/usr/bin/env bash
# Packs the Windows build for download:
#     make-zip.sh [WINDIR]          (default: build-win)
# writes WINDIR/marlume-<version>-win64.zip, whose one folder
# marlume-<version>-win64 holds marlume.exe, the converter
# marlume-maps.exe with its default land mask, the sample set as the
# Linux build makes it (data/ and doc/ at the top of the checkout, make
# data), README.txt and LICENSE.txt (with Windows line ends). Unpacked
# anywhere, marlume.exe finds the set beside it. The set's versioned
# directories are copied by what their links name: a zip has no links.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
windir=$(lib_build_dir "${1:-build-win}")
exe=$windir/marlume/marlume.exe
top=$lib_top

for f in "$exe" "$windir/marlume/marlume-maps.exe" \
  "$windir/marlume/marlume-landmask.bin"; do
  if [ ! -f "$f" ]; then
    echo "make-zip.sh: $f not built; run make windows" >&2
    exit 1
  fi
done
for d in data doc; do
  if [ ! -d "$top/$d" ]; then
    echo "make-zip.sh: no sample set ($top/$d); run make data" >&2
    exit 1
  fi
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windir/marlume/CMakeCache.txt")
if [ -z "$version" ]; then
  echo "make-zip.sh: no project version in $windir/marlume/CMakeCache.txt" >&2
  exit 1
fi
name=marlume-$version-win64
stage=$windir/zip
zip=$windir/$name.zip

rm -rf "$stage"
mkdir -p "$stage/$name/data" "$stage/$name/doc"
cp "$exe" "$windir/marlume/marlume-maps.exe" \
  "$windir/marlume/marlume-landmask.bin" "$stage/$name/"
# Each region's current maps (data/CODE, a link to its version) and the
# set's current doc; the hidden versions themselves stay behind.
for d in "$top"/data/*; do
  cp -rL "$d" "$stage/$name/data/"
done
cp -rL "$top/doc/." "$stage/$name/doc/"
sed 's/$/\r/' "$top/README.md" > "$stage/$name/README.txt"
sed 's/$/\r/' "$top/LICENSE" > "$stage/$name/LICENSE.txt"

rm -f "$zip"
(cd "$stage" && zip -q -r -9 -X "$zip" "$name")
rm -rf "$stage"
echo "$zip: $(du -k "$zip" | cut -f1) KiB"
