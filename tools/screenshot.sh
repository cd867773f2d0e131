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
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-marlume-screenshot.png}
region=${2:-na}
exe=${3:-$top/build/marlume}
case "$out" in /*) ;; *) out="$(pwd)/$out" ;; esac
case "$exe" in /*) ;; *) exe="$(pwd)/$exe" ;; esac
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

# Writes a made-up map set of region code into dir: temperatures falling
# toward the top edge and rising through the year, a land mass and a few
# pixels without data.
proc fixture {dir code} {
    file mkdir $dir
    set img [image create photo -width 512 -height 512]
    foreach month {jan feb mar apr may jun jul aug sep oct nov dec} m {0 1 2 3 4 5 6 7 8 9 10 11} {
	set season [expr {int(14 * sin(($m - 1) * 3.14159265 / 6))}]
	for {set y 0} {$y < 512} {incr y 4} {
	    set row [expr {min(191, max(0, 40 + $y / 4 + $season))}]
	    set ramp [expr {$row / 32}]
	    set k [expr {$row % 32}]
	    set f [expr {255 - 8 * $k}]
	    set r [expr {$k == 0 ? 0 : 8 * $k - 1}]
	    set rgb [lindex [list [list $f 0 255] [list 0 $r 255] [list 0 255 $f] \
		    [list $r 255 0] [list 255 $f 0] [list 255 0 $r]] $ramp]
	    $img put [format #%02x%02x%02x {*}$rgb] -to 0 $y 512 [expr {$y + 4}]
	}
	$img put #406000 -to 0 0 140 200
	$img put #80a000 -to 20 20 100 120
	$img put #000000 -to 300 60 306 66
	$img write [file join $dir m_$month$code.gif] -format gif
    }
    image delete $img
}

set work $datatop
set made ""
if {![file isdirectory [file join $datatop data $region]]} {
    set made [harness::tmpdir shot]
    set work $made
    fixture [file join $work data $region] $region
    puts "screenshot: no maps of $region in $datatop/data; using a made-up set"
}

try {
    harness::start -dir $work
    harness::click .query.$region 8 8
    harness::click .query.display 5 5
    set end [expr {[clock seconds] + 20}]
    while {[catch {harness::send {expr {$count == 12 && [winfo ismapped .]}}} ok] || !$ok} {
	if {[clock seconds] > $end} { error "the maps did not load; log:\n[harness::log]" }
	after 100
    }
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
