#!/usr/bin/env bash
# Benchmark of the viewer, in one run of the executable on a map set:
#   - one readout (map_position), median and worst case over many calls,
#     the worst case being a pixel whose twelve colours are in no scale
#     row, beside the twelve photo gets it makes and beside decoding the
#     same colours by the row walk instead of the colour table;
#   - the load of the twelve maps, and the check of one map's file
#     beside Tk's decode of it;
#   - the animation's months per second, and its processor time unpaced
#     and at 4 months per second;
#   - the peak memory with a region loaded;
#   - the hover readout: cost of one motion event over the map;
#   - memory over 20 region switches (na and io in turn).
# Usage: tests/bench/viewer.sh BUILDDIR. The maps come from data/na at the
# top of the checkout (or under $MARLUME_DATA_TOP) when it exists, else
# from a made-up set.
set -eu
. "$(dirname "$0")/../../tools/lib.sh"
build=$(lib_build_dir "${1:-build}")
top=$lib_top
exe=$build/marlume
lib_need_built "viewer bench" "$exe"

driver=$(mktemp /tmp/marlume-bench-XXXXXX.tcl)
trap 'rm -f "$driver"' EXIT
cat >"$driver" <<'TCL'
lassign $argv top exe datatop
set ::env(MARLUME) [list $exe]
source [file join $top tests gui harness.tcl]
source [file join $top tests viewer viewer.tcl]

lassign [viewer::benchSet $datatop na io] work made

# Processor time (user and system) of process pid so far, in seconds.
proc cputime {pid} {
    set f [open /proc/$pid/stat]
    set fields [split [lindex [split [read $f] )] end]]
    close $f
    expr {([lindex $fields 12] + [lindex $fields 13]) / 100.0}
}

# Resident and peak memory of the program, in kB.
proc memory {pid} {
    set f [open /proc/$pid/status]
    set status [read $f]
    close $f
    regexp {VmHWM:\s+(\d+) kB} $status -> hwm
    regexp {VmRSS:\s+(\d+) kB} $status -> rss
    list $rss $hwm
}

# Median and largest of a list of numbers.
proc stats {values} {
    set s [lsort -real $values]
    list [lindex $s [expr {[llength $s] / 2}]] [lindex $s end]
}

# The 99th percentile of a list of numbers.
proc p99 {values} {
    set s [lsort -real $values]
    lindex $s [expr {int([llength $s] * 0.99)}]
}

try {
    viewer::start $work na
    set pid [harness::send {pid}]

    # The machine's noise: a fixed piece of plain Tcl work in the program.
    set noise [harness::send {
	set out {}
	for {set i 0} {$i < 1000} {incr i} {
	    set t [clock microseconds]
	    for {set j 0} {$j < 200} {incr j} { set x [expr {sin($j)}] }
	    lappend out [expr {[clock microseconds] - $t}]
	}
	set out
    }]
    lassign [stats $noise] nmed nworst
    puts [format "noise: fixed Tcl work median %d us, 99%% %d us, worst %d us" \
	    $nmed [p99 $noise] $nworst]

    # The worst case: pixels whose colour is in no row in every month.
    # Black is put into two pixels of the loaded images (in memory only).
    harness::send {foreach m $label_list { $im($m) put #000000 -to 0 0 2 1 }}
    set sea [harness::send {
	set found {}
	for {set x 256} {$x < 511 && $found eq ""} {incr x 7} {
	    set ok 1
	    foreach m $label_list {
		foreach px [list $x [expr {$x + 1}]] {
		    set v [sst_of_color {*}[$im($m) get $px 256]]
		    if {$v == $LAND_CODE || $v == $MISSING_CODE} { set ok 0 }
		}
	    }
	    if {$ok} { set found [list $x 256] }
	}
	set found
    }]
    if {$sea eq ""} { set sea {256 256} }

    # Each figure: microseconds of single calls, timed in the program.
    # The readouts alternate between a pixel and its right neighbour, as
    # when an arrow key is held down, so that every call changes the
    # location line; "with redraw" adds the display work that follows.
    set n 1000
    foreach {name xy} [list "sea pixel" $sea "no-row pixel" {0 0}] {
	lassign $xy x y
	set times [harness::send [string map [list @X $x @Y $y @N $n] {
	    set out {}
	    for {set i 0} {$i < @N} {incr i} {
		set x [expr {@X + $i % 2}]
		set t [clock microseconds]
		map_position $x @Y
		lappend out [expr {[clock microseconds] - $t}]
	    }
	    set out
	}]]
	set redraw [harness::send [string map [list @X $x @Y $y @N 200] {
	    set out {}
	    for {set i 0} {$i < @N} {incr i} {
		set x [expr {@X + $i % 2}]
		set t [clock microseconds]
		map_position $x @Y
		update idletasks
		lappend out [expr {[clock microseconds] - $t}]
	    }
	    set out
	}]]
	set gets [harness::send [string map [list @X $x @Y $y @N $n] {
	    set out {}
	    for {set i 0} {$i < @N} {incr i} {
		set t [clock microseconds]
		foreach m $label_list { $im($m) get @X @Y }
		lappend out [expr {[clock microseconds] - $t}]
	    }
	    set out
	}]]
	set decode [harness::send [string map [list @X $x @Y $y @N $n] {
	    set colours [lmap m $label_list { $im($m) get @X @Y }]
	    set table {}
	    set walk {}
	    for {set i 0} {$i < @N} {incr i} {
		set t [clock microseconds]
		foreach c $colours { sst_of_color {*}$c }
		set u [clock microseconds]
		foreach c $colours { sst_of_color_walk {*}$c }
		lappend table [expr {$u - $t}]
		lappend walk [expr {[clock microseconds] - $u}]
	    }
	    list $table $walk
	}]]
	lassign [stats $times] med worst
	lassign [stats $redraw] rmed rworst
	lassign [stats $gets] gmed gworst
	lassign [stats [lindex $decode 0]] tmed tworst
	lassign [stats [lindex $decode 1]] wmed wworst
	puts [format "readout, %-12s (%s): median %5d us, 99%% %5d us, worst %5d us" \
		$name $xy $med [p99 $times] $worst]
	puts [format "  its 12 photo gets: median %4d us, worst %4d us" $gmed $gworst]
	puts [format "  readout with redraw (update idletasks): median %5d us, worst %5d us" \
		$rmed $rworst]
	puts [format "  decoding 12 colours: table median %4d us, row walk median %5d us (%.0fx)" \
		$tmed $wmed [expr {$wmed / double(max($tmed, 1))}]]
    }

    # Memory with the region loaded, before anything else is loaded.
    lassign [memory $pid] rss hwm
    puts "memory with region na loaded: peak $hwm kB, resident $rss kB"

    # Hover: motion events over the map, handled at once by event
    # generate, alternating between two pixels so that the text changes;
    # "with redraw" adds the status line's display work.
    foreach {name redraw} {"" "" "with redraw" "update idletasks"} {
	set times [harness::send [string map [list @R $redraw] {
	    set out {}
	    for {set i 0} {$i < 2000} {incr i} {
		set x [expr {256 + $i % 2}]
		set t [clock microseconds]
		event generate $map <Motion> -x $x -y 300
		@R
		lappend out [expr {[clock microseconds] - $t}]
	    }
	    set out
	}]]
	lassign [stats $times] med worst
	puts [format "hover, one motion event %s: median %d us, 99%% %d us,\
		worst %d us (goal with redraw: at most 150 us median)" \
		$name $med [p99 $times] $worst]
    }

    # Animation: months shown in about two seconds.
    harness::send {
	set months_shown 0
	trace add execution update leave {apply {args {incr ::months_shown}}}
	after idle {
	    set cycle_start [clock microseconds]
	    after 2000 stop_cycling
	    cycle
	    set cycle_time [expr {[clock microseconds] - $cycle_start}]
	}
    }
    after 2500
    harness::waitFor {[harness::send {info exists cycle_time}]}
    lassign [harness::send {list $months_shown $cycle_time}] shown us
    harness::send {trace remove execution update leave {apply {args {incr ::months_shown}}}}
    puts [format "animation: %d months in %.2f s, %.0f months per second" \
	    $shown [expr {$us / 1e6}] [expr {$shown / ($us / 1e6)}]]

    # Processor time of the process over two seconds of animation,
    # unpaced and at 4 months per second, side by side.
    set speed [harness::send {.mbar.view.menu.speed entrycget 0 -variable}]
    foreach delay {0 250} {
	harness::send [string map [list @D $delay @V $speed] {
	    set @V @D
	    unset -nocomplain cycle_time
	    after idle {after 2000 stop_cycling; cycle; set cycle_time 1}
	}]
	after 200
	set cpu [cputime $pid]
	set t [clock milliseconds]
	after 1500
	set used [expr {[cputime $pid] - $cpu}]
	set wall [expr {([clock milliseconds] - $t) / 1000.0}]
	harness::waitFor {[harness::send {info exists cycle_time}]}
	puts [format "animation, %s: processor %.2f s in %.2f s (%.0f%% of a core)" \
		[expr {$delay ? "4 months per second" : "no delay"}] $used $wall \
		[expr {100 * $used / $wall}]]
    }
    harness::send [list set $speed 0]

    # Load: the twelve maps loaded again, three times (each load replaces
    # the images before), until all twelve are in their photos.
    set loads [harness::send {
	lmap i {1 2 3} {
	    set t [clock microseconds]
	    load_region na
	    if {[llength [info procs load_finish]]} {
		load_finish
	    }
	    expr {[clock microseconds] - $t}
	}
    }]
    lassign [stats $loads] lmed lworst
    puts [format "load of 12 maps: median %.1f ms, worst %.1f ms" \
	    [expr {$lmed / 1000.0}] [expr {$lworst / 1000.0}]]

    # The check of one map before Tk decodes it (reading the file and
    # walking its GIF blocks), beside the decode of the same bytes.
    set check [harness::send {
	set path [lindex [map_directories na] 0]/m_janna.gif
	set walk {}
	set decode {}
	for {set i 0} {$i < 21} {incr i} {
	    set t [clock microseconds]
	    set data [read_limited $path $::viewer::files::map_limit "a map"]
	    map_problem $data
	    set u [clock microseconds]
	    image delete [gif_photo $data]
	    lappend walk [expr {$u - $t}]
	    lappend decode [expr {[clock microseconds] - $u}]
	}
	list [file size $path] $walk $decode
    }]
    lassign $check size walk decode
    lassign [stats $walk] cmed cworst
    lassign [stats $decode] dmed dworst
    puts [format "check of one map (%d bytes): read and walk median %d us, worst %d us;\
	    Tk's decode median %d us (check %.0f%% of it)" $size $cmed $cworst $dmed \
	    [expr {100.0 * $cmed / max($dmed, 1)}]]

    # Region switches: memory after the first and after 20, na and io in
    # turn; the old region's photos are freed at each switch.
    harness::send {load_region io; update}
    lassign [memory $pid] first
    set switches [harness::send {
	lmap i [lrepeat 19 0] {
	    set t [clock microseconds]
	    load_region [expr {$region eq "na" ? "io" : "na"}]
	    if {[llength [info procs load_finish]]} {
		load_finish
	    }
	    expr {[clock microseconds] - $t}
	}
    }]
    lassign [memory $pid] last hwm
    lassign [stats $switches] smed
    puts [format "region switches: resident %d kB after the first, %d kB after\
	    20 (%+d kB, limit 5120 kB); peak %d kB; median switch %.1f ms" \
	    $first $last [expr {$last - $first}] $hwm [expr {$smed / 1000.0}]]
} finally {
    harness::stop
    if {$made ne ""} { file delete -force $made }
}
exit 0
TCL
xvfb-run -a -s "-screen 0 1280x1024x24" tclsh "$driver" "$top" "$exe" "${MARLUME_DATA_TOP:-$top}"
