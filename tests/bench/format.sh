#!/usr/bin/env bash
# Format engine against snprintf, {fmt} and Tcl's list quoting.  $1 is
# the build directory; extra arguments go to the benchmark program.
set -eu
build=${1:-build}
shift || true
program=$build/tests/bench/format_bench
if [ ! -x "$program" ]; then
  echo "format.sh: $program not built" >&2
  exit 1
fi
exec "$program" --benchmark_color=false "$@"
