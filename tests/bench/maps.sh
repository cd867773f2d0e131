#!/usr/bin/env bash
# Benchmark of marlume-maps, in two tables.
#
# 1. The sample set (COADS SST with the ETOPO5 land mask) for 1, 3 and 9
#    regions, on every core and on one and two: median wall time, maps
#    per second, peak memory and how the time grows with the regions.
# 2. Synthetic CF files made by maps_bench_gen: 12 months at 0.25 degrees
#    (1440x720), 0.05 degrees (7200x3600) and 0.01 degrees (36000x18000,
#    netCDF-4 deflate, chunked by band), and a 30-year monthly series at
#    0.25 degrees (360 steps).  For each, side by side in one run: the
#    converter's median wall time and peak memory, the read floor (the
#    variable read once by band with nc_get_vara_float, maps_read_floor)
#    and CDO doing the same job: remapbil (sources coarser than a map
#    pixel) or remapcon (finer) to the nine region grids, one cdo call
#    per region, or ymonmean for the series.  A run that fails shows its
#    exit status in its row and the benchmark goes on.
#
# Every figure of marlume-maps has its median CPU time (user and system)
# beside it.  With MAPS_BENCH_BASE another build of marlume-maps (an
# older one, say) runs each case too, in turns with this one, and its
# figures and the ratios of this one's to them are printed alongside.
#
# The generated files are kept in $MAPS_BENCH_DIR and reused.  Making
# them takes about 1 s (0.25), 5 s (0.05, 1.2 GB), 15 s (series, 120 MB)
# and 3.5 minutes (0.01, 0.9 GB on disk for 31 GB of floats).
#
# Usage: maps.sh [BUILDDIR]
# Environment:
#   MAPS_BENCH_DIR     cache of generated files (/tmp/marlume-maps-bench)
#   MAPS_BENCH_SIZES   synthetic rows (default "0.25 0.05 0.01 series";
#                      "0.25 0.05 series" skips the largest)
#   MAPS_BENCH_RUNS    runs of the small cases (5); 0.05 and the series
#                      take at most 3, 0.01 one
#   MAPS_BENCH_COADS   0 leaves out the sample-set rows
#   MAPS_BENCH_CDO     0 leaves out the CDO columns
#   MAPS_BENCH_BASE    a build directory whose marlume-maps is measured
#                      too, case by case, for figures before and after
#   MAPS_BENCH_MEM_MB  address-space cap of each measured command, so
#                      that a run that grows with the source fails
#                      instead of starving the machine (default: three
#                      quarters of the memory; 0: no cap).  On a 24 GB
#                      machine CDO's remapcon of the 0.01-degree file
#                      passes the cap and fails.
set -uo pipefail

. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-}")
tool=$build/marlume-maps
base=${MAPS_BENCH_BASE:+$MAPS_BENCH_BASE/marlume-maps}
gen=$build/tests/bench/maps_bench_gen
floor=$build/tests/bench/maps_read_floor
header=$lib_top/maps/core/tables.h
runs=${MAPS_BENCH_RUNS:-5}
cache=${MAPS_BENCH_DIR:-/tmp/marlume-maps-bench}
sizes=${MAPS_BENCH_SIZES:-0.25 0.05 0.01 series}
cores=$(nproc)
memcap=${MAPS_BENCH_MEM_MB:-$(awk '/^MemTotal:/ { print int($2 * 3 / 4 / 1024) }' /proc/meminfo)}
for program in "$tool" "$gen" "$floor" ${base:+"$base"}; do
  if [ ! -x "$program" ]; then
    echo "maps.sh: $program not found; build first" >&2
    exit 1
  fi
done
case $runs in ''|*[!0-9]*|0) echo "maps.sh: MAPS_BENCH_RUNS must be a whole number above 0" >&2; exit 1 ;; esac
case $memcap in ''|*[!0-9]*) echo "maps.sh: MAPS_BENCH_MEM_MB must be a whole number" >&2; exit 1 ;; esac
work=$(mktemp -d /tmp/marlume-maps-bench-run.XXXXXX)
partial=
# The run's own files go at the end, and so does a file being generated
# when an interrupt cuts the generator short.
trap 'rm -rf "$work" ${partial:+"$partial"}' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# run_timed CMD...
#	Runs CMD once under /usr/bin/time with the memory cap, its output
#	in $work/log, and prints "STATUS SECONDS KILOBYTES CPU_SECONDS".
run_timed() {
  local status t m u s
  (
    if [ "$memcap" -gt 0 ]; then ulimit -v $((memcap * 1024)); fi
    exec /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@"
  ) >"$work/log" 2>&1
  status=$?
  read -r t m u s < <(tail -n 1 "$work/time" 2>/dev/null)
  echo "$status ${t:-0} ${m:-0} $(awk -v u="${u:-0}" -v s="${s:-0}" 'BEGIN { print u + s }')"
}

# measure RUNS CLEAN CMD...
#	Runs CMD up to RUNS times, calling the function CLEAN before each
#	run, and stops at the first failure.  Sets $m_status (0, or the
#	failing run's exit status), $m_time (median seconds), $m_mb
#	(median peak memory in MB) and $m_cpu (median CPU seconds) over
#	the runs made.  With $base set and CMD being marlume-maps, runs
#	the base build in turns with it and sets the same for it, b_status,
#	b_time, b_mb and b_cpu.
measure() {
  local n=$1 clean=$2 times=() mems=() cpus=() btimes=() bmems=() bcpus=()
  local i status t m c pair=
  shift 2
  [ -n "$base" ] && [ "$1" = "$tool" ] && pair=1
  m_status=0 b_status=0
  for ((i = 0; i < n; i++)); do
    "$clean"
    read -r status t m c < <(run_timed "$@")
    times+=("$t") mems+=("$m") cpus+=("$c")
    if [ "$status" -ne 0 ]; then
      m_status=$status
      echo "    ${1##*/} exited with status $status:" >&2
      tail -n 3 "$work/log" | sed 's/^/      /' >&2
      break
    fi
    if [ -n "$pair" ] && [ "$b_status" -eq 0 ]; then
      "$clean"
      read -r status t m c < <(run_timed "$base" "${@:2}")
      btimes+=("$t") bmems+=("$m") bcpus+=("$c")
      [ "$status" -ne 0 ] && b_status=$status
    fi
  done
  m_time=$(printf '%s\n' "${times[@]}" | median)
  m_mb=$(printf '%s\n' "${mems[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')
  m_cpu=$(printf '%s\n' "${cpus[@]}" | median)
  if [ -n "$pair" ]; then
    b_time=$(printf '%s\n' "${btimes[@]:-0}" | median)
    b_mb=$(printf '%s\n' "${bmems[@]:-0}" | median | awk '{ printf "%.1f", $1 / 1024 }')
    b_cpu=$(printf '%s\n' "${bcpus[@]:-0}" | median)
  fi
}

# base_figures: the base build's figures of the last measure and the
# ratios of this build's to them, or nothing without a base.
base_figures() {
  [ -n "$base" ] || return 0
  if [ "$b_status" -ne 0 ]; then
    printf '  base: exit %s' "$b_status"
    return 0
  fi
  awk -v t="$m_time" -v m="$m_mb" -v c="$m_cpu" -v bt="$b_time" -v bm="$b_mb" \
    -v bc="$b_cpu" 'BEGIN {
      printf "  base %6.2f s %6.2f cpu %6.1f MB  x%.2f time x%.2f cpu x%.2f MB",
        bt, bc, bm, (bt > 0 ? t / bt : 0), (bc > 0 ? c / bc : 0), (bm > 0 ? m / bm : 0) }'
}

clean_out() { rm -rf "$work/out"; mkdir -p "$work/out"; }

# ---------------------------------------------------------------------
# The sample set.

# sample_row LABEL REGIONS JOBS
#	One line of figures for the sample set; sets $last_time.
sample_row() {
  local label=$1 regions=$2 jobs=$3 nregions
  nregions=$(echo "$regions" | tr ',' '\n' | wc -l)
  measure "$runs" clean_out "$tool" -q -j "$jobs" --regions "$regions" \
    -o "$work/out" -r "$data/etopo5.cdf" "$data/coads_climatology.cdf"
  last_time=$m_time
  if [ "$m_status" -ne 0 ]; then
    printf '%-24s %2d regions  exit %s\n' "$label" "$nregions" "$m_status"
    return
  fi
  awk -v l="$label" -v t="$m_time" -v n="$nregions" -v m="$m_mb" -v j="$jobs" \
    -v c="$m_cpu" -v b="$(base_figures)" \
    'BEGIN { printf "%-24s %2d regions %3d maps  %2s threads  %6.2f s  %6.2f cpu  %6.0f maps/s  peak %5.1f MB%s\n",
             l, n, n * 12, j, t, c, (t > 0 ? n * 12 / t : 0), m, b }'
}

data=/usr/share/ferret-vis/data
if [ "${MAPS_BENCH_COADS:-1}" != 0 ]; then
  all=na,nae,sa,ag,io,nep,nwp,sep,swp
  echo "marlume-maps on $(basename "$data")/coads_climatology.cdf + etopo5.cdf, median of $runs runs, $cores cores"
  measure "$runs" : "$floor" "$data/etopo5.cdf" ROSE
  echo "read floor (etopo5.cdf's relief read once by band): $m_time s"
  sample_row "one region" na "$cores"; t1=$last_time
  sample_row "three regions" na,nae,sa "$cores"; t3=$last_time
  sample_row "whole set" "$all" "$cores"; t9=$last_time
  sample_row "whole set, one core" "$all" 1; s1=$last_time
  sample_row "whole set, two cores" "$all" 2; s2=$last_time
  awk -v a="$t1" -v b="$t3" -v c="$t9" -v s1="$s1" -v s2="$s2" 'BEGIN {
    printf "growth from 1 to 9 regions: x%.2f (1 to 3: x%.2f)\n", (a > 0 ? c / a : 0), (a > 0 ? b / a : 0)
    printf "two cores against one: x%.2f faster\n", (s2 > 0 ? s1 / s2 : 0) }'
  # Where the time goes, as the converter reports it (one run, all cores).
  clean_out
  "$tool" -o "$work/out" -r "$data/etopo5.cdf" "$data/coads_climatology.cdf" | tail -1
  echo
fi

# ---------------------------------------------------------------------
# Synthetic files against the read floor and CDO.

# The nine region grids as CDO grid descriptions, from the region table
# of the converter: 512 by 512 pixels, the origin the centre of the
# top-left pixel, latitudes decreasing downward.
pixel=$(sed -n 's/.*kPixelSize *= *\([0-9.]*\);.*/\1/p' "$header")
grids=()
while read -r code lat lon; do
  cat >"$work/$code.grid" <<EOF
gridtype = lonlat
xsize    = 512
ysize    = 512
xfirst   = $lon
xinc     = $pixel
yfirst   = $lat
yinc     = -$pixel
EOF
  grids+=("$work/$code.grid")
done < <(sed -n 's/^ *{"\([a-z]*\)", *"[^"]*", *\([-0-9.]*\), *\([-0-9.]*\)},.*/\1 \2 \3/p' "$header")
if [ "${#grids[@]}" -ne 9 ] || [ -z "$pixel" ]; then
  echo "maps.sh: cannot read the nine regions and the pixel size from $header" >&2
  exit 1
fi

# One cdo call per region grid: cdo-regions OPERATOR SOURCE OUTDIR GRID...
cdo_regions='set -e; op=$1 src=$2 out=$3; shift 3
for g; do cdo -s -P "$CORES" "$op,$g" "$src" "$out/$(basename "$g" .grid).nc"; done'
export CORES=$cores

# shown STATUS SECONDS: the time, or the exit status of a failed run.
shown() { if [ "$1" -ne 0 ]; then echo "exit $1"; else echo "$2"; fi; }

# ratio STATUS_A STATUS_B A B: A / B to two places, "-" unless both ran.
ratio() {
  if [ "$1" -eq 0 ] && [ "$2" -eq 0 ]; then
    awk -v a="$3" -v b="$4" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'
  else
    echo -
  fi
}

version=$("$gen" --version)
mkdir -p "$cache" || exit 1
cdo=${MAPS_BENCH_CDO:-1}
printf '%-7s %9s %7s %7s %9s %7s  %-12s %8s %7s %7s%s\n' row "maps s" "cpu s" MB "floor s" /floor \
  "cdo job" "cdo s" "cdo MB" /cdo "${base:+  base build: time, cpu, MB and ratios}"
status=0
for row in $sizes; do
  case $row in
    0.25) n=$runs; job=remapbil ;;
    0.05) n=$((runs < 3 ? runs : 3)); job=remapcon ;;
    0.01) n=1; job=remapcon ;;
    series) n=$((runs < 3 ? runs : 3)); job=ymonmean ;;
    *) echo "maps.sh: unknown row \"$row\" in MAPS_BENCH_SIZES (0.25 0.05 0.01 series)" >&2
       status=1; continue ;;
  esac
  file=$cache/sst-$row-v$version.nc
  if [ ! -f "$file" ]; then
    echo "  generating $file ..." >&2
    partial=$file.part
    if ! "$gen" "$row" "$file" >&2; then
      printf '%-7s generation failed\n' "$row"
      status=1
      continue
    fi
    partial=
  fi

  measure "$n" : "$floor" "$file" sst
  f_status=$m_status f_time=$m_time
  measure "$n" clean_out "$tool" -q -o "$work/out" "$file"
  t_status=$m_status t_time=$m_time t_mb=$m_mb t_cpu=$m_cpu b_line=$(base_figures)
  if [ "$cdo" = 0 ]; then
    m_status=0 m_time=0 m_mb=-
  elif [ "$job" = ymonmean ]; then
    measure "$n" clean_out cdo -s -P "$cores" ymonmean "$file" "$work/out/ymonmean.nc"
  else
    measure "$n" clean_out bash -c "$cdo_regions" cdo-regions "$job" "$file" \
      "$work/out" "${grids[@]}"
  fi
  c_status=$m_status c_time=$m_time c_mb=$m_mb

  printf '%-7s %9s %7s %7s %9s %7s  %-12s %8s %7s %7s%s\n' "$row" \
    "$(shown "$t_status" "$t_time")" "$t_cpu" "$t_mb" "$(shown "$f_status" "$f_time")" \
    "$(ratio "$t_status" "$f_status" "$t_time" "$f_time")" \
    "$job$([ "$job" = ymonmean ] || echo ' x9')" \
    "$([ "$cdo" = 0 ] && echo - || shown "$c_status" "$c_time")" "$c_mb" \
    "$([ "$cdo" = 0 ] && echo - || ratio "$t_status" "$c_status" "$t_time" "$c_time")" \
    "$b_line"
  # One core: the CPU the run takes when nothing runs beside it.
  measure "$n" clean_out "$tool" -q -j 1 -o "$work/out" "$file"
  printf '%-7s %9s %7s %7s  (-j 1)%s\n' "$row" "$(shown "$m_status" "$m_time")" \
    "$m_cpu" "$m_mb" "$(base_figures)"
done
echo "maps s, cpu s, MB: marlume-maps median wall time, CPU time and peak memory on $cores cores (and on one, -j 1);" \
  "floor s: the variable read once by band (warm page cache);"
echo "/floor, /cdo: marlume-maps time over theirs; cdo: -P $cores, one call per" \
  "region grid; address space capped at" \
  "$([ "$memcap" -gt 0 ] && echo "$memcap MB" || echo "nothing (no cap)"); files in $cache"
exit $status
