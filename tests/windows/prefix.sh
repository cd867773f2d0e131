#!/bin/bash
# prefix.sh PREFIX --
#
#   Makes the Wine prefix that the Windows tests share, once: a new
#   prefix without Mono and Gecko (which the program needs neither of),
#   with Wine's virtual desktop of 1280 by 1024 (without a window manager,
#   each program's exit under Wine waits about 2 s, and windows have no
#   frames). A prefix made by the same Wine is kept; one made by another
#   version, or left half-made, is made again. Needs an X display.
set -eo pipefail
prefix=${1:?usage: prefix.sh PREFIX}
stamp=$prefix/marlume-prefix
want="$(wine --version) desktop 1280x1024"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  # viewer.test takes drive Z: away for one start; a run stopped then
  # leaves it renamed.
  if [ -L "$prefix/dosdevices/z-off" ] && [ ! -e "$prefix/dosdevices/z:" ]; then
    mv "$prefix/dosdevices/z-off" "$prefix/dosdevices/z:"
  fi
  echo "prefix $prefix: kept ($want)"
  exit 0
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A wineserver left running on the old prefix would hold its files.
wineserver -k 2>/dev/null || true
rm -rf "$prefix"
# "wine32 is missing" is harmless for a 64-bit program: only errors show.
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 \
  /f >/dev/null 2>&1
wineserver -w
echo "$want" >"$stamp"
echo "prefix $prefix: made ($want)"
