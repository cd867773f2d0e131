#!/usr/bin/env bash
# Shows what the user sees: starts the viewer under a virtual X server on
# a map set, picks a region, clicks a sea pixel near the map's centre and
# saves a PNG screenshot of the main window.
#
#   tools/screenshot.sh [OUTPUT.png [REGION [EXECUTABLE]]]
#
# OUTPUT defaults to marlume-screenshot.png, REGION to na, EXECUTABLE to
# build/marlume. The maps come from data/ at the top of the checkout (or
# under $MARLUME_DATA_TOP); when that holds no maps of the region, a
# made-up map set in a temporary directory stands in.
set -eu
. "$(dirname "$0")/lib.sh"
top=$lib_top
out=${1:-marlume-screenshot.png}
region=${2:-na}
exe=${3:-build/marlume}
case "$out" in /*) ;; *) out="$(pwd)/$out" ;; esac
# The executable's folder is found as a build directory is.
exe=$(lib_build_dir "$(dirname "$exe")")/$(basename "$exe")
if [ ! -x "$exe" ]; then
  echo "screenshot: $exe not found; build it with 'make build'" >&2
  exit 1
fi
datatop=${MARLUME_DATA_TOP:-$top}

driver=$(mktemp /tmp/marlume-shot-XXXXXX.tcl)
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'TCL'
lassign $argv top exe region datatop out
set ::env(MARLUME) [list $exe]
source [file join $top tests gui harness.tcl]
source [file join $top tests viewer viewer.tcl]

set work $datatop
set made ""
if {![file isdirectory [file join $datatop data $region]]} {
    set made [viewer::workdir $region]
    set work $made
    puts "screenshot: no maps of $region in $datatop/data; using a made-up set"
}

try {
    viewer::start $work $region
    # A sea pixel: the first, going out from the centre, with a
    # temperature in every month.
    set xy [harness::send {
	set found {256 256}
	foreach {r} {0 8 16 32 48 64 96 128 160 192 224} {
	    foreach {dx dy} [list 0 0 $r 0 0 $r -$r 0 0 -$r $r $r -$r -$r $r -$r -$r $r] {
		set x [expr {256 + $dx}]
		set y [expr {256 + $dy}]
		set sea 1
		foreach m $label_list {
		    set v [sst_of_color {*}[$im($m) get $x $y]]
		    if {$v == $LAND_CODE || $v == $MISSING_CODE} { set sea 0; break }
		}
		if {$sea} { set found [list $x $y]; break }
	    }
	    if {$sea} break
	}
	set found
    }]
    harness::click .w.map {*}$xy
    harness::idle
    after 200
    harness::idle
    puts "screenshot: clicked pixel $xy: [lindex [split [harness::send {$image_label cget -text}] \n] end]"
    puts "screenshot: values [harness::send {$value_list get 0 end}]"
    set id [harness::send {winfo id .}]
    exec sh -c "xwd -silent -id $id | convert xwd:- png:[harness::shquote $out]"
    puts "screenshot: $out"
} finally {
    harness::stop
    if {$made ne ""} { file delete -force $made }
}
exit 0
TCL
xvfb-run -a -s "-screen 0 1280x1024x24" tclsh "$driver" "$top" "$exe" "$region" "$datatop" "$out"
