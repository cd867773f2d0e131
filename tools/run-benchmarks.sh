#!/usr/bin/env bash
# Runs every benchmark script in tests/bench/ with the build directory as
# argument; each prints its own figures.
set -u
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
status=0
for b in "$top"/tests/bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $(basename "$b")"
  bash "$b" "$top/$build" || status=1
done
exit $status
