#!/usr/bin/env bash
# Benchmark of marlume-maps: makes the sample set (COADS SST with the
# ETOPO5 land mask) for 1, 3 and 9 regions, on every core and on one and
# two, and prints the median wall time, maps per second, peak memory and
# how the time grows with the number of regions.  Usage: maps.sh BUILDDIR
set -euo pipefail

build=${1:-build}
tool=$build/marlume-maps
data=/usr/share/ferret-vis/data
runs=${MAPS_BENCH_RUNS:-5}
if [ ! -x "$tool" ]; then
  echo "maps.sh: $tool not found; build first" >&2
  exit 1
fi
out=$(mktemp -d /tmp/marlume-maps-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT

# median of the numbers on standard input
median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure LABEL REGIONS JOBS: prints one line of figures and sets $last_time
measure() {
  local label=$1 regions=$2 jobs=$3 times=() mems=() i
  local nregions
  nregions=$(echo "$regions" | tr ',' '\n' | wc -l)
  for ((i = 0; i < runs; i++)); do
    rm -rf "$out"/data "$out"/doc
    /usr/bin/time -f '%e %M' -o "$out/time" \
      "$tool" -q -j "$jobs" --regions "$regions" -o "$out" \
      -r "$data/etopo5.cdf" "$data/coads_climatology.cdf"
    read -r t m <"$out/time"
    times+=("$t")
    mems+=("$m")
  done
  last_time=$(printf '%s\n' "${times[@]}" | median)
  local mem
  mem=$(printf '%s\n' "${mems[@]}" | median)
  awk -v l="$label" -v t="$last_time" -v n="$nregions" -v m="$mem" -v j="$jobs" \
    'BEGIN { printf "%-24s %2d regions %3d maps  %2s threads  %6.2f s  %6.0f maps/s  peak %5.1f MB\n",
             l, n, n * 12, j, t, (t > 0 ? n * 12 / t : 0), m / 1024 }'
}

all=na,nae,sa,ag,io,nep,nwp,sep,swp
cores=$(nproc)
echo "marlume-maps on $(basename "$data")/coads_climatology.cdf + etopo5.cdf, median of $runs runs, $cores cores"
measure "one region" na "$cores"; t1=$last_time
measure "three regions" na,nae,sa "$cores"; t3=$last_time
measure "whole set" "$all" "$cores"; t9=$last_time
measure "whole set, one core" "$all" 1; s1=$last_time
measure "whole set, two cores" "$all" 2; s2=$last_time
awk -v a="$t1" -v b="$t3" -v c="$t9" -v s1="$s1" -v s2="$s2" 'BEGIN {
  printf "growth from 1 to 9 regions: x%.2f (1 to 3: x%.2f)\n", (a > 0 ? c / a : 0), (a > 0 ? b / a : 0)
  printf "two cores against one: x%.2f faster\n", (s2 > 0 ? s1 / s2 : 0) }'
# Where the time goes, as the converter reports it (one run, all cores).
rm -rf "$out"/data "$out"/doc
"$tool" -o "$out" -r "$data/etopo5.cdf" "$data/coads_climatology.cdf" | tail -1
