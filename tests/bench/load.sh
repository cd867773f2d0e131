#!/usr/bin/env bash
# Benchmark of a region load, in one run of the executable on a map set,
# side by side with Tk decoding the same twelve files in the same
# process (image create photo -file, the floor a load is measured
# against), alternating regions na and io, medians of several rounds:
#   - the first map: load_region until it returns with January shown
#     (update idletasks included), and the whole load until all twelve
#     maps are in their photos and counted (load_finish);
#   - the display copies Tk makes of the eleven months not shown, which
#     the load leaves to the event loop afterwards;
#   - the serial reference: the twelve maps read with gif_read one after
#     another, each given its display copy, as a load did before.
# With a second executable (BASE), the same figures for it follow, from
# the same run, programs alternating; a program without load_finish
# loads all twelve maps within load_region.
# Usage: tests/bench/load.sh BUILDDIR [ROUNDS] [BASE]. The maps come from
# data/na and data/io at the top of the checkout (or under
# $MARLUME_DATA_TOP) when they exist, else from a made-up set.
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-build}")
rounds=${2:-9}
base=${3:-}
top=$lib_top
exe=$build/marlume
lib_need_built "load bench" "$exe"
if [ -n "$base" ]; then
  lib_need_built "load bench" "$base"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$rounds" "$base"
fi

driver=$(mktemp /tmp/marlume-bench-XXXXXX.tcl)
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'TCL'
lassign $argv top datatop rounds exe base
source [file join $top tests gui harness.tcl]
source [file join $top tests viewer viewer.tcl]

lassign [viewer::benchSet $datatop na io] work made

# Median of a list of numbers.
proc median {values} {
    set s [lsort -real $values]
    set n [llength $s]
    expr {$n % 2 ? [lindex $s [expr {$n / 2}]]
	    : ([lindex $s [expr {$n / 2 - 1}]] + [lindex $s [expr {$n / 2}]]) / 2.0}
}

# One round in the running program: per region in turn, Tk's decode of
# its twelve files, the load, and the serial reference; microseconds.
set round {
    set out {}
    foreach code {io na} {
	set files [lmap m $month_label {
	    string cat [map_dir $code]/m_[string tolower $m]$code.gif
	}]
	set t [clock microseconds]
	set ps [lmap f $files {image create photo -file $f -format gif}]
	set tk [expr {[clock microseconds] - $t}]
	image delete {*}$ps
	update

	set t [clock microseconds]
	load_region $code
	update idletasks
	set first [expr {[clock microseconds] - $t}]
	if {[llength [info procs load_finish]]} {
	    load_finish
	}
	set all [expr {[clock microseconds] - $t}]
	set t [clock microseconds]
	foreach m $label_list {
	    zoom_month $m
	}
	set copies [expr {[clock microseconds] - $t}]
	update

	set t [clock microseconds]
	set ps {}
	set items {}
	foreach f $files {
	    set p [image create photo]
	    gif_read $f $p
	    lappend ps $p
	    lappend items [$map create image 0 0 -anchor nw -image $p]
	    $map lower [lindex $items end]
	}
	update idletasks
	set serial [expr {[clock microseconds] - $t}]
	$map delete {*}$items
	image delete {*}$ps
	update
	lappend out [list $tk $first $all $copies $serial]
    }
    set out
}

set programs [list this $exe]
if {$base ne ""} {
    lappend programs base $base
}
set figures [dict create]
try {
    for {set r 0} {$r < $rounds} {incr r} {
	foreach {name program} $programs {
	    set harness::cmd [list $program]
	    viewer::start $work na
	    # The first round of a program warms its caches; it is not kept.
	    harness::send $round
	    foreach row [harness::send $round] {
		dict lappend figures $name $row
	    }
	    harness::stop
	}
    }
} finally {
    harness::stop
    if {$made ne ""} { file delete -force $made }
}

puts [format "%-5s %9s %9s %9s %6s %6s %11s %9s" program "Tk decode" \
	"first map" "all 12" ratio floor "copies of 11" serial]
foreach {name program} $programs {
    set rows [dict get $figures $name]
    set cols {}
    for {set i 0} {$i < 5} {incr i} {
	lappend cols [median [lmap row $rows {lindex $row $i}]]
    }
    lassign $cols tk first all copies serial
    puts [format "%-5s %7.1fms %7.1fms %7.1fms %6.2f %6.2f %9.1fms %7.1fms" \
	    $name [expr {$tk / 1e3}] [expr {$first / 1e3}] \
	    [expr {$all / 1e3}] [expr {$all / double($tk)}] \
	    [median [lmap row $rows {
		expr {[lindex $row 2] / double([lindex $row 0])}
	    }]] [expr {$copies / 1e3}] [expr {$serial / 1e3}]]
}
puts "(medians of [llength [dict get $figures this]] loads each; ratio: all 12\
	against Tk's decode, of the medians; floor: the median of the\
	per-load ratios; goal: at most 0.75, the first map within 15 ms)"
exit 0
TCL
tclsh8.6 "$driver" "$top" "${MARLUME_DATA_TOP:-$top}" "$rounds" "$exe" "$base"
