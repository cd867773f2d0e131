#!/usr/bin/env bash
# Start-up benchmark: the time from the fork of the program to the map
# event of its first window (the region dialog), and the peak memory
# (VmHWM) at that moment, for build/marlume and for wish running the same
# main script from disk. The map event is awaited through Xlib by
# xhelper (no polling); one idle X client stays connected throughout, so
# that the server does not reset between runs (a reset makes the next
# display connection take tens of milliseconds).
#
# Figures for root and for an ordinary user. For the user, marlume is
# measured on a first start (its Compose cache directory emptied before
# each run) and on a warm start (cache kept); wish runs as the same user.
# Run as root, the user is the account marlume-bench, created with
# useradd when missing; run as an ordinary user, only that user's
# figures are taken, and the cache directory is a scratch one under the
# run's own HOME. Runs under its own Xvfb when no display is set.
#
# With BASE_BUILD_DIR (the build of another checkout, "before"), its
# marlume and wish running its checkout's main script are measured in
# the same alternation, and their rows follow the others, marked
# "before"; the ratios of all rows are to the wish of BUILD_DIR's
# checkout.
#
# Usage: startup.sh [BUILD_DIR] [RUNS] [BASE_BUILD_DIR]
#   (RUNS of each program, default 15)
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-build}")
runs=${2:-15}
base=${3:+$(lib_build_dir "$3")}
top=$lib_top
xhelper=$build/tests/gui/xhelper
programs="marlume wish"
if [ -n "$base" ]; then
  base_top=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$base/CMakeCache.txt")
  base_script=$base_top/scripts/marlume.tcl
  if [ ! -f "$base_script" ]; then
    echo "startup.sh: no main script for $base" >&2
    exit 1
  fi
  programs="marlume base-marlume wish base-wish"
fi
for f in "$build/marlume" ${base:+"$base/marlume"} "$xhelper"; do
  if [ ! -x "$f" ]; then
    echo "startup.sh: $f not built" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$runs" \
    ${base:+"$base"}
fi

title='Marlume: select ocean region'
script=$top/scripts/marlume.tcl
work=$(mktemp -d /tmp/marlume-startup-XXXXXX)
chmod 755 "$work"
"$xhelper" idle &
idle=$!
trap 'kill $idle 2>/dev/null; rm -rf "$work"' EXIT

# The ordinary user, with a home of the run's own so that nothing of the
# account's real cache is used or changed.
user_args=()
if [ "$(id -u)" = 0 ]; then
  user=marlume-bench
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  fi
  user_args=(-u "$user")
  home=$work/home
  mkdir -p "$home"
  # The user reads the X authorisation from a copy of its own.
  if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$work/xauth"
    chown "$user" "$work/xauth"
    user_args+=(-e "XAUTHORITY=$work/xauth")
  fi
  chown "$user" "$home"
  # Files the user must reach: the script and the build, through their
  # directories.
  if ! "$xhelper" run "${user_args[@]}" -t 20 "$title" "$build/marlume" >/dev/null 2>&1; then
    echo "startup.sh: $user cannot start $build/marlume (directory permissions?)" >&2
    exit 1
  fi
  cases="user-first user-warm root"
else
  user=$(id -un)
  home=$work/home
  mkdir -p "$home"
  cases="user-first user-warm"
fi
user_args+=(-e "HOME=$home" -e "XDG_CACHE_HOME=")
unset XCOMPOSECACHE
cache=$home/.cache/marlume

# one CASE PROGRAM: appends "ms kb" of one start to $work/CASE.PROGRAM.
one() {
  local args=() cmd
  case $1 in
    user-first) rm -rf "$cache"; args=("${user_args[@]}") ;;
    user-*) args=("${user_args[@]}") ;;
  esac
  case $2 in
    marlume) cmd=("$build/marlume") ;;
    base-marlume) cmd=("$base/marlume") ;;
    wish) cmd=(wish "$script") ;;
    base-wish) cmd=(wish "$base_script") ;;
  esac
  (cd "$work" && "$xhelper" run "${args[@]}" "$title" "${cmd[@]}") >> "$work/$1.$2"
}

# Alternate the programs and the cases so that machine noise hits all
# alike; wish's figures for the user serve both user cases.
for ((i = 0; i < runs; i++)); do
  for c in $cases; do
    for p in $programs; do
      case $c.$p in user-warm.*wish) ;; *) one "$c" "$p" ;; esac
    done
  done
done
for p in $programs; do
  case $p in *wish) cp "$work/user-first.$p" "$work/user-warm.$p" ;; esac
done

# row CASE PROGRAM WISH LABEL: one line of the table.
row() {
  local mt wt mk wk
  mt=$(cut -d' ' -f1 "$work/$1.$2" | median)
  wt=$(cut -d' ' -f1 "$work/$1.$3" | median)
  mk=$(cut -d' ' -f2 "$work/$1.$2" | median)
  wk=$(cut -d' ' -f2 "$work/$1.$3" | median)
  awk -v c="$4" -v mt="$mt" -v wt="$wt" -v mk="$mk" -v wk="$wk" 'BEGIN {
    printf "%-18s %11.1f %9.1f %6.2f %12d %10d %6.2f\n", c, mt, wt, mt / wt, mk, wk, mk / wk }'
}

printf '%-18s %11s %9s %6s %12s %10s %6s\n' case "marlume ms" "wish ms" ratio \
  "marlume KiB" "wish KiB" ratio
for c in $cases; do
  row "$c" marlume wish "$c"
done
if [ -n "$base" ]; then
  for c in $cases; do
    row "$c" base-marlume wish "$c before"
  done
  for c in $cases; do
    case $c in user-warm) continue ;; esac
    row "$c" base-wish wish "$c wish before"
  done
fi
echo "medians of $runs alternating runs each; user: $user; time from fork to the" \
  "dialog's map event; memory: VmHWM then"
