#!/usr/bin/env bash
# Benchmark of the hover line: one motion event over the map, handled at
# once by event generate, alone and with its redraw (update idletasks),
# alternating between two points so that the line changes:
#   - maps with values.nc (data/na), temperatures and anomalies;
#   - a comparison (the set compared with itself);
#   - the maps alone (the same maps without values.nc);
#   - at zoom 2, two points of one map pixel (the line stays);
#   - the floor: the label's text alone set to the two lines of the
#     first case, without a motion (what the label and the X server take).
# Figures are the medians of the rounds' medians, in microseconds. Given a
# second executable (e.g. a build of the previous version), the rounds
# alternate between the two, each round a fresh viewer, and the ratios
# are printed: before and after in one run.
# Usage: tests/bench/hover.sh [BUILDDIR [OTHER_EXE]]. The maps come from
# data/na at the top of the checkout (or under $MARLUME_DATA_TOP) when it
# exists, else from a made-up set (without values.nc: the cases that need
# one are left out).
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-build}")
top=$lib_top
exe=$build/marlume
lib_need_built "hover bench" "$exe"
other=${2:-}
if [ -n "$other" ]; then
  lib_need_built "hover bench" "$other"
  other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
fi

driver=$(mktemp /tmp/marlume-bench-XXXXXX.tcl)
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'TCL'
lassign $argv top datatop rounds exe other
source [file join $top tests gui harness.tcl]
source [file join $top tests viewer viewer.tcl]

lassign [viewer::benchSet $datatop na] work made

# The same maps without values.nc, in a directory of their own.
set plain [harness::tmpdir plain]
file mkdir [file join $plain data na]
foreach f [glob -directory [file join $work data na] *.gif] {
    file copy $f [file join $plain data na]
}
set hasValues [file exists [file join $work data na values.nc]]

# Median of a list of numbers.
proc median {values} {
    set s [lsort -real $values]
    lindex $s [expr {[llength $s] / 2}]
}

# The cases: name, the map set, the set-up in the program, the step
# timed (in the program, $x alternating between the two points).
set motion {event generate $map <Motion> -x $x -y $y}
set cases [list \
    "values, temperature" $work {set points {256 257 300}} $motion \
    "values, anomaly" $work {set_view_mode anomaly; set points {256 257 300}} \
	$motion \
    "values, comparison" $work \
	"[list compare_set $work]; set points {256 257 300}" $motion \
    "maps alone" $plain {set points {256 257 300}} $motion \
    "zoom 2, one pixel" $work {view_zoom 2; set points {512 513 600}} \
	$motion \
    "floor: the label alone" $work {
	set points {256 257 300}
	foreach x {256 257} {
	    event generate $map <Motion> -x $x -y 300
	    set line($x) $::viewer::readout::hover
	}
    } {set ::viewer::readout::hover $line($x)} \
]
if {!$hasValues} {
    set cases [lrange $cases 12 15]
}

# Runs the cases in a fresh viewer of executable exe; appends the medians
# to the arrays alone and redraw, indexed by exe and case.
proc runCases {exe} {
    global cases alone redraw
    set harness::cmd [list $exe]
    foreach {name dir setup step} $cases {
	viewer::start $dir na
	harness::send $setup
	harness::idle
	foreach {array script} {alone "" redraw "update idletasks"} {
	    set times [harness::send [string map \
		    [list @S $step @R $script] {
		lassign $points x1 x2 y
		set out {}
		for {set i 0} {$i < 2000} {incr i} {
		    set x [expr {$i % 2 ? $x2 : $x1}]
		    set t [clock microseconds]
		    @S
		    @R
		    lappend out [expr {[clock microseconds] - $t}]
		}
		set out
	    }]]
	    lappend ${array}($exe,$name) [median $times]
	}
	harness::stop
    }
}

set exes [list $exe]
if {$other ne ""} {
    set exes [list $other $exe]
}
try {
    for {set r 0} {$r < $rounds} {incr r} {
	foreach e $exes {
	    runCases $e
	}
    }
    foreach e $exes {
	puts "$e:"
	foreach {name dir setup step} $cases {
	    set a [median $alone($e,$name)]
	    set d [median $redraw($e,$name)]
	    set line [format "  %-24s alone %4d us, with redraw %4d us" \
		    $name $a $d]
	    if {$e eq $exe && $other ne ""} {
		append line [format "  (%.2fx, %.2fx)" \
			[expr {$a / double(max(1, [median $alone($other,$name)]))}] \
			[expr {$d / double(max(1, [median $redraw($other,$name)]))}]]
	    }
	    puts $line
	}
    }
    if {$other ne ""} {
	puts "ratios: $exe to $other"
    }
} finally {
    file delete -force $plain
    if {$made ne ""} { file delete -force $made }
}
exit 0
TCL
xvfb-run -a -s "-screen 0 1280x1024x24" tclsh "$driver" "$top" \
  "${MARLUME_DATA_TOP:-$top}" "${HOVER_ROUNDS:-3}" "$exe" "$other"
