#!/usr/bin/env bash
# Runs every benchmark script in tests/bench/ with the build directory as
# argument (absolute, so that each may change directory); each prints its
# own figures.
set -u
. "$(dirname "$0")/lib.sh"
build=$(lib_build_dir "${1:-build}")
top=$lib_top
status=0
for b in "$top"/tests/bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $(basename "$b")"
  bash "$b" "$build" || status=1
done
exit $status
