#!/usr/bin/env bash
# Format engine against snprintf, {fmt} and Tcl's list quoting.  $1 is
# the build directory (relative to the working directory, or else to the
# top of the checkout); extra arguments go to the benchmark program.
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-build}")
shift || true
program=$build/tests/bench/format_bench
if [ ! -x "$program" ]; then
  echo "format.sh: $program not built" >&2
  exit 1
fi
exec "$program" --benchmark_color=false "$@"
