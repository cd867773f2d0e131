#!/usr/bin/env bash
# marlume-maps.exe, cross-built for Windows (make windows), under
# Wine against this build's marlume-maps on the same inputs:
#     windows_maps.sh LINUX-PROGRAM WINDIR
# Both must make the same set, byte for byte, refuse bad input with the
# same message and status (Windows' line ends aside) and leave nothing,
# and after a kill during the commit leave the old set or, rolled
# forward, the new one. Exits 77 (skipped) when marlume-maps.exe or
# Wine is missing.
set -u
linux=$1
winbuild=$2
exe=$winbuild/marlume/marlume-maps.exe
skip() {
  echo "skipped: $*"
  exit 77
}
[ -f "$exe" ] || skip "$exe is missing (make windows builds it)"
command -v wine >/dev/null || skip "wine is missing (tools/install-deps.sh test)"
export WINEPREFIX=${WINEPREFIX:-$winbuild/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
etopo=/usr/share/ferret-vis/data/etopo5.cdf
coads=/usr/share/ferret-vis/data/coads_climatology.cdf
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
# The same relative names for both programs, so that the paths the set
# and the messages quote are the same.
ln -s "$etopo" etopo5.cdf
ln -s "$coads" coads.cdf
# A name outside Windows' ANSI code page, which the netCDF library reads
# names in.
ln -s "$coads" "Θάλασσα.cdf"
head -c 100000 "$coads" >cut.cdf
echo "not a netCDF file" >text.nc
mkdir lin win
failures=0

# fail WHAT
#	Reports a failed check.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# both NAME [ENV=VALUE...] -- ARGS...
#	Runs both programs with ARGS, each in its own directory (lin/,
#	win/), the environment assignments before "--" added; keeps each
#	one's exit status in lin/NAME.status and its standard error, line
#	ends made Unix ones, in lin/NAME.err (win/ alike).
both() {
  local name=$1 envs=()
  shift
  while [ "$1" != -- ]; do
    envs+=("$1")
    shift
  done
  shift
  (cd lin && env "${envs[@]}" "$linux" "$@" 2>"$name.err"; echo $? >"$name.status")
  (cd win && env "${envs[@]}" wine "$exe" "$@" 2>"$name.raw"
    echo $? >"$name.status"
    tr -d '\r' <"$name.raw" >"$name.err")
}

# same_run NAME
#	Checks that both runs of NAME ended with one status and message.
same_run() {
  local name=$1
  if ! cmp -s "lin/$name.status" "win/$name.status"; then
    fail "$name: exit status $(cat "lin/$name.status") on Linux," \
      "$(cat "win/$name.status") on Windows"
  fi
  if ! cmp -s "lin/$name.err" "win/$name.err"; then
    fail "$name: the messages differ:"
    diff "lin/$name.err" "win/$name.err" | head -10
  fi
}

# same_set DIR WHAT [killed]
#	Checks that the sets lin/DIR and win/DIR hold the same files, byte
#	for byte, past Linux's hidden versions; and, unless a run was
#	killed there last, that Windows' holds nothing else (no versions,
#	lock, journal or temporary left).
same_set() {
  local dir=$1 what=$2 killed=${3:-}
  if [ ! -d "lin/$dir/data" ] || [ ! -d "win/$dir/data" ]; then
    fail "$what: no set in lin/$dir or win/$dir"
    return
  fi
  if ! diff -r -x '.*' "lin/$dir" "win/$dir" >diff.out; then
    fail "$what: the sets differ:"
    head -10 diff.out
  fi
  local left
  left=$(cd "win/$dir" && find . -name '.*' ! -name . | sort | head -5)
  [ -n "$killed" ] || [ -z "$left" ] || fail "$what: the Windows set holds $left"
}

# The sets made from the sample data: with the relief grid, with the
# land mask installed with each program (built by each one's
# mklandmask), and into a directory named outside ASCII.
both relief -- -q -o relief -r ../etopo5.cdf ../coads.cdf
same_run relief
same_set relief "with the relief grid"
# Each program's own mask under one name, so that metadata.met names
# the same file; the Windows one is found beside marlume-maps.exe.
cp "$(dirname "$linux")/marlume-landmask.bin" lin/mask.bin
cp "$winbuild/marlume/marlume-landmask.bin" win/mask.bin
cmp -s lin/mask.bin win/mask.bin || fail "the land masks installed differ"
both mask MARLUME_MAPS_LANDMASK=mask.bin -- -q -o mask --regions na,io,swp \
  ../coads.cdf
same_run mask
same_set mask "with the installed land mask"
(cd win && wine "$exe" -q -o beside --regions na ../coads.cdf) ||
  fail "the land mask beside marlume-maps.exe: the run failed"
grep -q 'marlume.marlume-landmask\.bin' win/beside/doc/metadata.met ||
  fail "the land mask beside marlume-maps.exe is not the one used"
both utf8 MARLUME_MAPS_LANDMASK=mask.bin -- -q -o "sätze/ü" --regions nae \
  ../coads.cdf
same_run utf8
same_set "sätze/ü" "into a UTF-8 path"
both greek MARLUME_MAPS_LANDMASK=mask.bin -- -q -o greek --regions sep \
  "../Θάλασσα.cdf"
same_run greek
same_set greek "from a source named outside the ANSI code page"

# Shards: a partial, then the set merged from it; the Windows partial
# merged on Linux gives that set too.
both partial MARLUME_MAPS_LANDMASK=mask.bin -- -q --partial part.nc \
  --regions na,sa ../coads.cdf
same_run partial
both merge MARLUME_MAPS_LANDMASK=mask.bin -- -q -o merged part.nc
same_run merge
same_set merged "merged from a partial"
(cd lin && MARLUME_MAPS_LANDMASK=mask.bin "$linux" -q -o crossed \
  ../win/part.nc) || fail "the Windows partial: refused on Linux"
diff -r -x '.*' lin/merged lin/crossed >/dev/null ||
  fail "the Windows partial merged on Linux: another set"

# Windows' own paths: a drive letter and backslashes, the parents made.
(cd win && MARLUME_MAPS_LANDMASK=mask.bin wine "$exe" -q \
  -o "Z:${scratch//\//\\}\\win\\abs\\set" --regions nae ../coads.cdf) ||
  fail "an absolute Windows path: the run failed"
diff -r -x '.*' "win/sätze/ü" win/abs/set >/dev/null ||
  fail "an absolute Windows path: another set than by a relative one"

# A run into a directory that another run holds refuses at once with
# status 3, naming the holder's process.
# The holder stops at the point, and is ended below; exec, so that the
# process ended is the program itself.
(cd win && MARLUME_MAPS_TEST_POINT=locked:stop exec wine "$exe" -q -o held \
  --regions na ../coads.cdf 2>/dev/null) &
holder=$!
for _ in $(seq 100); do
  [ -s win/held/.marlume-maps.lock ] && break
  sleep 0.2
done
(cd win && wine "$exe" -q -o held --regions na ../coads.cdf 2>held.err)
status=$?
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
[ "$status" = 3 ] || fail "a held directory: exit status $status, not 3"
grep -q 'another marlume-maps run (process [0-9]*) is writing' win/held.err ||
  fail "a held directory: $(cat win/held.err)"

# A second run replaces part of the set: other gap filling, two regions.
cp -r win/relief win/relief.old
both replace -- -q -o relief --fill 0 --regions sa,ag -r ../etopo5.cdf ../coads.cdf
same_run replace
same_set relief "replaced in part"
cmp -s win/relief/data/sa/m_jansa.gif win/relief.old/data/sa/m_jansa.gif &&
  fail "replaced in part: --fill 0 changed nothing, the check shows nothing"

# Killed while committing: before the journal the old set stays whole;
# after the first unit is switched the next run rolls the update
# forward (here --recover alone).
cp -r lin/relief lin/kill && cp -r win/relief win/kill
cp -r win/kill win/kill.old
both killstaged MARLUME_MAPS_TEST_POINT=staged:kill -- -q -o kill --fill 1 \
  -r ../etopo5.cdf ../coads.cdf
same_run killstaged
same_set kill "killed before the journal" killed
diff -r -x '.*' win/kill win/kill.old >/dev/null ||
  fail "killed before the journal: the Windows set changed"
both killswitch MARLUME_MAPS_TEST_POINT=commit-1:kill -- -q -o kill --fill 1 \
  -r ../etopo5.cdf ../coads.cdf
same_run killswitch
[ -f win/kill/.marlume-maps.journal ] ||
  fail "killed after a switch: no journal in the Windows set"
both recover -- --recover kill
same_run recover
same_set kill "rolled forward after the kill"
diff -r -x '.*' win/kill win/kill.old >/dev/null &&
  fail "rolled forward after the kill: the Windows set is the old one"

# Bad input: the same refusal, and no output directory left.
for bad in "cut:../cut.cdf" "text:../text.nc" "missing:../missing.nc" \
  "dir:.." "years:--years 2001-1990 ../coads.cdf" \
  "regions:--regions na,xx ../coads.cdf"; do
  name=${bad%%:*}
  # shellcheck disable=SC2086 # the case's words
  both "$name" -- -q -o "out-$name" ${bad#*:}
  same_run "$name"
  [ "$(cat "win/$name.status")" != 0 ] || fail "$name: accepted on Windows"
  [ ! -e "win/out-$name" ] || fail "$name: win/out-$name was left"
done
# An unknown option: the C libraries' getopt_long word it each its own
# way and name the program by its path; the status is the same.
both option -- --frobnicate ../coads.cdf
cmp -s lin/option.status win/option.status ||
  fail "option: exit status $(cat lin/option.status) on Linux," \
    "$(cat win/option.status) on Windows"
grep -q frobnicate win/option.err || fail "option: not named on Windows"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "marlume-maps.exe under Wine made the same sets and refusals"
