#!/usr/bin/env bash
# Makes the sample data set in data/ and doc/ at the top of the checkout:
# the COADS monthly sea-surface temperature climatology with the ETOPO5
# relief as land mask, both from Debian's package ferret-datasets, turned
# into the viewer's maps by marlume-maps.  Usage: make-data.sh BUILDDIR
# (a relative BUILDDIR is taken from the working directory when it is
# there, else from the top of the checkout, where make runs).
# MARLUME_DATA_TOP, when set, names another directory to make the set in
# (the tests use it to make the set in a scratch directory).
set -euo pipefail

. "$(dirname "$0")/lib.sh"
build=$(lib_build_dir "${1:-build}")
top=$lib_top
tool=$build/marlume-maps
datasets=/usr/share/ferret-vis/data
sst=$datasets/coads_climatology.cdf
relief=$datasets/etopo5.cdf

if [ ! -x "$tool" ]; then
  echo "make-data.sh: $tool not found; build first (make build)" >&2
  exit 1
fi
for f in "$sst" "$relief"; do
  if [ ! -r "$f" ]; then
    echo "make-data.sh: $f not found; install the Debian package ferret-datasets" >&2
    exit 1
  fi
done

exec "$tool" -o "${MARLUME_DATA_TOP:-$top}" -r "$relief" \
  --note "COADS, the Comprehensive Ocean-Atmosphere Data Set: a monthly \
climatology of sea-surface temperature on a 2-degree grid, built from ship \
and buoy observations. The file is one of the sample data sets of Ferret, \
the data visualisation and analysis program of NOAA's Pacific Marine \
Environmental Laboratory (PMEL), as Debian's package ferret-datasets ships \
it; its history attribute names FERRET (version 4.45, 22 May 1997) as its \
publisher." \
  --note "The land mask comes from ETOPO5, the 5-minute global relief of \
NOAA's National Geophysical Data Center, in the copy from the same package \
(history: FERRET V5.22, from IRI/LDEO worldbath.nc)." \
  "$sst"
