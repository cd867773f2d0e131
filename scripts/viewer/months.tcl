# months.tcl --
#
#	Month navigation and the animation: which month's map lies on top
#	of the map canvas, stepping to the previous, next, first or last
#	month, the month clicked in the month list, and cycling through the
#	months until stopped, unpaced or at the pace of the Speed menu.
#
#	Procedures:
#	    show_map name		brings a month's map to the top
#	    set_current w		shows the month list's active month
#	    view_row row		shows a month and selects its row
#	    view_prev, view_next	steps a month back or on, with wrap
#	    view_first, view_last	shows the first or the last month
#	    stop_cycling		asks the animation to end
#	    cycle			animates the months
#	    cycle_wait ms		the animation's pause
#
#	State: the global ok, and reads tag, label_list, count, show_grid,
#	gridline, gridline_count, show_marker and marker (see marlume.tcl);
#	the namespace ::viewer::months:
#	    delay	the animation's pause between months, in
#			milliseconds (0: none); the Speed menu's variable

namespace eval ::viewer::months {
    variable delay 0
}

# show_map --
#	Brings the map of a month to the top of the map canvas, with the
#	graticule and its labels (when shown), the pins' marks and the
#	marker (when set) above it, and shows the hover line for that month.
#	At a zoom above 1 the month's enlarged image is made first if due.
#
# Arguments:
#	name -		the month, an element of label_list.

proc show_map {name} {
    global map tag show_grid gridline gridline_count show_marker marker
    zoom_month $name
    $map raise $tag($name)
    if {$show_grid} {
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map raise $gridline($i)
	}
	$map raise grid_label
    }
    $map raise pin
    if {$show_marker} {
	$map raise $marker
    }
    hover_refresh $name
}

# set_current --
#	Shows the month of the active row of a month list.
#
# Arguments:
#	w -		the month list.

proc set_current {w} {
    show_map [$w get [$w index active]]
}

# view_row --
#	Shows the month of a row of the month list and makes that row the
#	selected and active one.
#
# Arguments:
#	row -		index of the row in the month list, from 0.

proc view_row {row} {
    global image_list
    show_map [$image_list get $row]
    $image_list selection clear 0 end
    $image_list selection set $row
    $image_list activate $row
}

# view_prev --
#	Shows the month before the current one; before the first, the last.
#	A load in progress is completed first, as for view_next and
#	view_last.
#
# Arguments:
#	None.

proc view_prev {} {
    global image_list count
    load_finish
    set row [expr {[$image_list index active] - 1}]
    if {$row < 0} {
	set row [expr {$count - 1}]
    }
    view_row $row
}

# view_next --
#	Shows the month after the current one; after the last, the first.
#
# Arguments:
#	None.

proc view_next {} {
    global image_list count
    load_finish
    set row [expr {[$image_list index active] + 1}]
    if {$row >= $count} {
	set row 0
    }
    view_row $row
}

# view_first --
#	Shows the first month.
#
# Arguments:
#	None.

proc view_first {} {
    view_row 0
}

# view_last --
#	Shows the last month loaded.
#
# Arguments:
#	None.

proc view_last {} {
    global count
    load_finish
    view_row [expr {$count - 1}]
}

# stop_cycling --
#	Asks a running animation to end at its next month.
#
# Arguments:
#	None.

proc stop_cycling {} {
    global ok
    set ok 0
}

# cycle --
#	Shows the months in turn, from January, without end until ok is set
#	to 0, once a load in progress is completed. Events are served after each month; only the month images are
#	raised while it runs. With a pace set (delay), each month stays for
#	that many milliseconds, waited for in the event loop. Once stopped,
#	the month shown is brought up as a month step does, so that the
#	graticule (when shown), the pins' marks and the marker lie above it
#	again.
#
# Arguments:
#	None.

proc cycle {} {
    global ok map tag label_list image_list
    variable ::viewer::months::delay
    load_finish
    set ok 1
    while {$ok} {
	set i 0
	foreach month $label_list {
	    zoom_month $month
	    $map raise $tag($month)
	    $image_list selection clear 0 end
	    $image_list selection set $i
	    $image_list activate $i
	    incr i
	    update
	    if {!$ok} {
		break
	    }
	    if {$delay > 0} {
		cycle_wait $delay
		if {!$ok} {
		    break
		}
	    }
	}
    }
    if {[winfo exists $image_list] && [$image_list size] > 0} {
	show_map [$image_list get active]
    }
}

# cycle_wait --
#	Serves events for a while, or until ok is written (a stop, or
#	another Cycle), whichever comes first. The process sleeps in the
#	event loop meanwhile.
#
# Arguments:
#	ms -		the pause in milliseconds.

proc cycle_wait {ms} {
    global ok
    set id [after $ms {set ::ok $::ok}]
    vwait ok
    after cancel $id
}
