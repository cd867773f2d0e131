#!/usr/bin/env bash
# Start-up benchmark: time from process start until the main script's
# first window (the region dialog) is mapped, and peak memory (VmHWM) at
# that moment, for build/marlume and for wish running the same main
# script from disk. Runs under its own Xvfb when no display is set.
# Usage: startup.sh BUILD_DIR [RUNS]
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$runs"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
title='^Marlume: select ocean region$'

# measure CMD...: prints "milliseconds kilobytes" for one start.
measure() {
  local t0 t1 pid hwm
  t0=$(date +%s%N)
  (cd "$work" && exec "$@" >/dev/null 2>&1) &
  pid=$!
  # Poll often: xdotool's own --sync waits half a second between looks.
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    sleep 0.005
  done
  t1=$(date +%s%N)
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  # Let the window go before the next start.
  while xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.02; done
  echo "$(( (t1 - t0) / 1000000 )) $hwm"
}

# median of the numbers on standard input.
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

declare -A ms kb
for name in marlume wish; do
  : > "$work/$name.txt"
done
# Alternate the two so that machine noise hits both alike.
for ((i = 0; i < runs; i++)); do
  measure "$build/marlume" >> "$work/marlume.txt"
  measure wish "$top/scripts/marlume.tcl" >> "$work/wish.txt"
done
for name in marlume wish; do
  ms[$name]=$(cut -d' ' -f1 "$work/$name.txt" | median)
  kb[$name]=$(cut -d' ' -f2 "$work/$name.txt" | median)
done
printf '%-10s %12s %14s\n' program "start ms" "peak KiB"
for name in marlume wish; do
  printf '%-10s %12s %14s\n' "$name" "${ms[$name]}" "${kb[$name]}"
done
awk -v a="${ms[marlume]}" -v b="${ms[wish]}" -v c="${kb[marlume]}" -v d="${kb[wish]}" \
  'BEGIN {printf "ratio marlume/wish: time %.2f, memory %.2f (medians of %d runs)\n", a/b, c/d, '"$runs"'}'
