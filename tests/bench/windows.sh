#!/usr/bin/env bash
# Benchmark of the Windows build, under Wine and Xvfb:
#   - start-up to the region dialog: marlume.exe beside the cross-built
#     wish of the same Tcl/Tk (WINDIR/tcltk/bin/wish86s.exe) sourcing the
#     same scripts/marlume.tcl from the disk, alternated, with a warm
#     wineserver; medians of RUNS starts each (default 9);
#   - the sizes of marlume.exe and marlume-maps.exe;
#   - with --build, the cross-build's time (make windows) from scratch in
#     a scratch directory (Debian's sources fetched, Tcl, Tk, giflib, the
#     host's generators, marlume.exe), then cached (make windows again,
#     nothing changed) and after one viewer script changed.
# Usage: tests/bench/windows.sh [BUILDDIR] [--build]. BUILDDIR (the Linux
# build, as tools/run-benchmarks.sh passes it) is not used; WINDIR names
# the Windows build (default build-win at the top of the checkout). Says
# so and does nothing when the Windows build or Wine is missing.
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
. "$lib_top/tools/windows/lib.sh"
top=$lib_top
windir=$(lib_build_dir "${WINDIR:-build-win}")
runs=${RUNS:-9}
build=no
for a in "$@"; do
  [ "$a" = --build ] && build=yes
done
exe=$windir/marlume/marlume.exe
wish=$windir/tcltk/bin/wish86s.exe
if ! command -v wine >/dev/null || [ ! -f "$exe" ] || [ ! -f "$wish" ]; then
  echo "windows bench: skipped (needs wine and make windows: $exe, $wish)"
  exit 0
fi

scratch=$(mktemp -d /tmp/marlume-winbench-XXXXXX)
xvfb=
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
  >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
export DISPLAY=:$(cat "$scratch/display")
WINEPREFIX=$(win_wine_prefix "$windir")
export WINEPREFIX WINEDEBUG=-all
wineserver -p

# The wish side: the viewer's globals that the launcher sets, then the
# same main script, which sources its parts from the disk.
cat >"$scratch/wishstart.tcl" <<'TCL'
set script [lindex $argv 0]
set argv {}
set argc 0
foreach v {option_data option_data_name option_region option_zoom
	option_compare} {
    set $v ""
}
set marlume_version bench
source $script
TCL

# start_ms PROGRAM ARG...
#	Starts PROGRAM under Wine in the top directory (whose data/ the
#	dialog lists), prints the milliseconds until the region dialog is
#	shown, and ends the program.
start_ms() {
  local t0 t1 pid
  t0=$(date +%s%N)
  (cd "$top" && exec wine "$@" >/dev/null 2>&1) &
  pid=$!
  until xdotool search --name '^Marlume: select ocean region$' >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "windows bench: $1 ended before its dialog" >&2
      return 1
    fi
    sleep 0.02
  done
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  while xdotool search --name '^Marlume: select ocean region$' >/dev/null 2>&1; do
    sleep 0.05
  done
  echo $(((t1 - t0) / 1000000))
}

[ -d "$top/data" ] || echo "windows bench: no data/ (make data): the dialog lists no set"
# One start of each first, so that both are in the page cache.
start_ms "$exe" >/dev/null
start_ms "$wish" "$scratch/wishstart.tcl" scripts/marlume.tcl >/dev/null
: >"$scratch/exe.ms"
: >"$scratch/wish.ms"
for _ in $(seq "$runs"); do
  start_ms "$exe" >>"$scratch/exe.ms"
  start_ms "$wish" "$scratch/wishstart.tcl" scripts/marlume.tcl >>"$scratch/wish.ms"
done
e=$(median <"$scratch/exe.ms")
w=$(median <"$scratch/wish.ms")
printf 'start-up to the region dialog under Wine (median of %d):\n' "$runs"
printf '  marlume.exe              %6s ms\n' "$e"
printf '  wish86s.exe, same script %6s ms\n' "$w"
awk -v e="$e" -v w="$w" 'BEGIN { printf "  ratio marlume/wish        %.2f\n", e / w }'
for f in "$exe" "$windir/marlume/marlume-maps.exe"; do
  [ -f "$f" ] || continue
  size=$(stat -c %s "$f")
  printf '%s: %d bytes (%.1f MiB)\n' "${f##*/}" "$size" \
    "$(echo "$size / 1048576" | bc -l)"
done

if [ $build = yes ]; then
  # seconds COMMAND...: the wall-clock seconds COMMAND takes, or
  # "failed" (its output then on standard error).
  seconds() {
    local t0
    t0=$(date +%s%N)
    if ! "$@" >"$scratch/build.log" 2>&1; then
      cat "$scratch/build.log" >&2
      echo failed
      return
    fi
    echo "scale=1; ($(date +%s%N) - $t0) / 1000000000" | bc
  }
  cd "$top"
  jobs=${JOBS:-$(nproc)}
  printf 'make windows, JOBS=%s, in %s:\n' "$jobs" "$scratch/win"
  printf '  from scratch                 %6s s\n' \
    "$(seconds make windows WINDIR="$scratch/win" JOBS="$jobs")"
  printf '  cached, nothing changed      %6s s\n' \
    "$(seconds make windows WINDIR="$scratch/win" JOBS="$jobs")"
  touch scripts/viewer/help.tcl
  printf '  cached, one script changed   %6s s\n' \
    "$(seconds make windows WINDIR="$scratch/win" JOBS="$jobs")"
fi
