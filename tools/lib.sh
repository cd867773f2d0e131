# Helpers shared by the shell scripts under tools/ and tests/bench/.
# Source it: . "$(dirname "$0")/../tools/lib.sh" (or the path from the
# script's own folder).

# The top of the checkout, as an absolute path.
lib_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# lib_build_dir [DIR]
#	Prints the absolute path of the build directory DIR (default
#	"build" at the top of the checkout). A relative DIR is taken from
#	the working directory when it exists there, else from the top of
#	the checkout, where make runs.
lib_build_dir() {
  local dir=${1:-build}
  case $dir in
    /*) ;;
    *) if [ -d "$dir" ]; then dir=$(pwd)/$dir; else dir=$lib_top/$dir; fi ;;
  esac
  (cd "$dir" 2>/dev/null && pwd) || printf '%s\n' "$dir"
}

# median
#	Reads numbers one per line on standard input and prints their
#	median (the mean of the middle two for an even count).
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
