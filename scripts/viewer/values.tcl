# values.tcl --
#
#	The exact values of a map set: the file values.nc beside a region's
#	maps holds each sea pixel's temperature in hundredths of a degree.
#	When it is there and sound, the readout, the hover line and the
#	exports take their values from it; without it (or when it is
#	refused, with one line on standard error) they are decoded from the
#	maps' colours, as always. The values of a pixel are given in the
#	display mode shown (see colours.tcl): temperatures, anomalies (each
#	month less the pixel's twelve-month mean) or differences (the set
#	shown less the set compared, see compare.tcl).
#
#	Procedures that need no Tk (the model):
#	    values_file dir		the values file beside a region's maps
#	    value_is_code value		whether a value is land or no data
#	    anomaly_of values		twelve values less their mean
#	    difference_of first second	two series' month-by-month difference
#	    list_text value		a value as the value list shows it
#	    exact_text value exact	a value as the hover line and the
#					exports write it
#	    signed_text value digits	a difference with its sign
#	Procedures of the views:
#	    values_attach dir		opens the values of the region shown
#	    values_ready		opens them, when still to be opened
#	    values_handle		their handle, or ""
#	    values_pending		whether they are still to be opened
#	    values_release		closes them
#	    set_values handle photos x y mode  a set's twelve values
#	    mark_values x y		the first set's values at a pixel, in
#					the mode shown
#	    pins_reread			the pins' values again, for a new view
#	    hover_state month		what the hover line's value depends on
#	    hover_value x y month	the hover line's value of a month
#	    hover_pair_text v w exact exact2  the hover line's value in a
#					comparison
#	    hover_keep table key text	keeps a text of the hover line
#	    hover_text value exact	a value as the hover line writes it
#
#	State: reads LAND_CODE, MISSING_CODE, label_list, im and view_mode;
#	the namespace ::viewer::values:
#	    handle	the values of the region shown, a values_open handle,
#			or "" when the region has none
#	    pending	the values file of the region shown while it is still
#			to be opened, else ""
#	    limit	the largest values file opened, in bytes
#	    colour_texts  per map colour "r g b" met by the hover line: its
#			text (hover_text of the decoded colour)
#	    value_texts	per value from a values file met by the hover line:
#			its text
#	    compare_texts  per "v w exact exact2" met by the hover line in a
#			comparison (see hover_pair_text): its text
#	    texts_limit	the most entries either of them holds; a full one
#			is emptied (a map has at most 256 colours, a values
#			file some thousands of values)

namespace eval ::viewer::values {
    variable handle ""
    variable pending ""
    variable limit [expr {32 * 1024 * 1024}]
    variable colour_texts
    variable value_texts
    variable compare_texts
    array set colour_texts {}
    array set value_texts {}
    array set compare_texts {}
    variable texts_limit 20000
}

# values_file --
#	Returns the path of the values file that belongs to the maps in a
#	directory.
#
# Arguments:
#	dir -		the directory of a region's maps.

proc values_file {dir} {
    return [file join $dir values.nc]
}

# value_is_code --
#	Returns 1 when a value is LAND_CODE or MISSING_CODE, else 0.
#
# Arguments:
#	value -		a temperature, anomaly, difference or code.

proc value_is_code {value} {
    global LAND_CODE MISSING_CODE
    return [expr {$value == $LAND_CODE || $value == $MISSING_CODE}]
}

# anomaly_of --
#	Returns twelve values less their mean, rounded to hundredths: land
#	stays land, and a series with a month without a value has no
#	anomaly (MISSING_CODE in every month that is not land).
#
# Arguments:
#	values -	the twelve values, January first.

proc anomaly_of {values} {
    global LAND_CODE MISSING_CODE
    if {$LAND_CODE in $values} {
	return [lmap v $values {set LAND_CODE}]
    }
    if {$MISSING_CODE in $values} {
	return [lmap v $values {set MISSING_CODE}]
    }
    set mean [expr {[tcl::mathop::+ {*}$values] / double([llength $values])}]
    return [lmap v $values {expr {round(($v - $mean) * 100) / 100.0}}]
}

# difference_of --
#	Returns the month-by-month difference of two series, first less
#	second, rounded to hundredths: LAND_CODE where the first is land,
#	MISSING_CODE where either has no value.
#
# Arguments:
#	first -		the first series.
#	second -	the second series, as long.

proc difference_of {first second} {
    global LAND_CODE MISSING_CODE
    return [lmap a $first b $second {
	if {$a == $LAND_CODE} {
	    set LAND_CODE
	} elseif {[value_is_code $a] || [value_is_code $b]} {
	    set MISSING_CODE
	} else {
	    expr {round(($a - $b) * 100) / 100.0}
	}
    }]
}

# list_text --
#	Returns a value as the value list shows it: "--" for land and no
#	data, else the value rounded to one decimal, halves away from zero
#	(17.25 shows as 17.3, -0.04 as 0.0), by the number display rule.
#
# Arguments:
#	value -		a value or a code.

proc list_text {value} {
    if {[value_is_code $value]} {
	return --
    }
    # Hundredths, then tenths: printf would round 17.25 (exact in
    # binary) to the even 17.2.
    set h [expr {round($value * 100)}]
    set t [expr {(abs($h) + 5) / 10}]
    if {$t == 0} {
	return 0.0
    }
    return [number_text [expr {($h < 0 ? -$t : $t) / 10.0}]]
}

# exact_text --
#	Returns a value as the hover line, the clipboard and the CSV file
#	write it: two decimals when it comes from a values file, else by the
#	number display rule; the empty string for land and no data.
#
# Arguments:
#	value -		a value or a code.
#	exact -		1 when the value comes from a values file.

proc exact_text {value exact} {
    if {[value_is_code $value]} {
	return ""
    }
    if {$exact} {
	set text [format %.2f $value]
	if {$text eq "-0.00"} {
	    return 0.00
	}
	return $text
    }
    return [list_text $value]
}

# signed_text --
#	Returns a difference with its sign ("+0.50", "-1.2"; a zero has
#	none; one decimal rounded as list_text rounds), or "--" for land
#	and no data.
#
# Arguments:
#	value -		the difference or a code.
#	digits -	the number of decimals.

proc signed_text {value digits} {
    if {[value_is_code $value]} {
	return --
    }
    if {$digits == 1} {
	# Rounded as the value list rounds.
	set text [list_text [expr {abs($value)}]]
    } else {
	set text [format %.${digits}f [expr {abs($value)}]]
    }
    if {[regexp {^[0.]+$} $text]} {
	return $text
    }
    return [expr {$value < 0 ? "-" : "+"}]$text
}

# values_attach --
#	Opens the values file beside the maps of the region shown and makes
#	it the set's values; a region without one has none. A file that is
#	refused (damaged, too large, of another shape) is reported in one
#	line on standard error and the maps' colours are used. The values
#	of the region shown before are closed. The file is opened once the
#	maps are shown (see values_ready), so that reading it does not
#	delay them.
#
# Arguments:
#	dir -		the directory of the region's maps.

proc values_attach {dir} {
    variable ::viewer::values::pending
    values_release
    set pending [values_file $dir]
    after 0 values_ready
}

# values_ready --
#	Opens the values file that values_attach has left for later, if it
#	has not been opened yet: when the event loop first runs after the
#	load, or at once when something needs the values before that (the
#	first readout, a view drawn from them). The View menu's entries are
#	brought up to date once it is known whether the region has values.
#
# Arguments:
#	None.

proc values_ready {} {
    variable ::viewer::values::handle
    variable ::viewer::values::pending
    if {$pending eq ""} {
	return
    }
    set path $pending
    set pending ""
    set handle [values_open_checked $path]
    colour_menus_update
}

# values_handle --
#	Returns the values handle of the region shown, or "" when it has
#	none; opens the file first when it is still to be opened.
#
# Arguments:
#	None.

proc values_handle {} {
    variable ::viewer::values::handle
    values_ready
    return $handle
}

# values_pending --
#	Returns 1 while the values file of the region shown is still to be
#	opened, else 0.
#
# Arguments:
#	None.

proc values_pending {} {
    variable ::viewer::values::pending
    return [expr {$pending ne ""}]
}

# values_open_checked --
#	Opens a values file and returns its handle, or "" when there is
#	none or it is refused (then with one line on standard error).
#
# Arguments:
#	path -		the file.

proc values_open_checked {path} {
    variable ::viewer::values::limit
    if {[catch {file lstat $path st}]} {
	return ""
    }
    set problem [file_problem $path $limit "a values file"]
    if {$problem eq ""} {
	if {![catch {values_open $path} h]} {
	    return $h
	}
	set problem [string trim [lindex [split $h \n] 0]]
	puts stderr "marlume: values ignored, the maps' colours are used:\
		$problem"
    } else {
	puts stderr "marlume: values ignored, the maps' colours are used:\
		$path $problem"
    }
    return ""
}

# values_release --
#	Closes the values of the region shown, if it has any.
#
# Arguments:
#	None.

proc values_release {} {
    variable ::viewer::values::handle
    variable ::viewer::values::pending
    set pending ""
    if {$handle ne ""} {
	catch {values_close $handle}
	set handle ""
    }
}

# set_values --
#	Returns a set's twelve values at a pixel, January first: from its
#	values file when it has one, else decoded from its maps' colours.
#	In anomaly mode each month less the twelve-month mean.
#
# Arguments:
#	handle -	the set's values handle, or "".
#	photos -	its twelve photo images, January first.
#	x, y -		the pixel.
#	mode -		temperature or anomaly.

proc set_values {handle photos x y mode} {
    if {$handle ne ""} {
	return [values_pixel $handle $x $y $mode]
    }
    set values [lmap photo $photos {sst_of_color {*}[$photo get $x $y]}]
    if {$mode eq "anomaly"} {
	return [anomaly_of $values]
    }
    return $values
}

# mark_values --
#	Returns the twelve values of the set shown at a pixel in the mode
#	shown; in difference mode the set less the set compared. A load in
#	progress is completed first.
#
# Arguments:
#	x, y -		the pixel.

proc mark_values {x y} {
    global label_list im view_mode
    load_finish
    set handle [values_handle]
    set photos [lmap month $label_list {set im($month)}]
    if {$view_mode eq "difference" && [compare_active]} {
	return [difference_of [set_values $handle $photos $x $y temperature] \
		[compare_values $x $y temperature]]
    }
    set mode [expr {$view_mode eq "anomaly" ? "anomaly" : "temperature"}]
    return [set_values $handle $photos $x $y $mode]
}

# pins_reread --
#	Reads the values of every pin again in the mode shown, after the
#	view or the set compared has changed.
#
# Arguments:
#	None.

proc pins_reread {} {
    variable ::viewer::readout::pins
    variable ::viewer::readout::pin_values
    set pin_values [lmap pin $pins {mark_values {*}$pin}]
}

# hover_state --
#	Returns what the hover line's value of a month depends on besides
#	the pixel: the mode shown, the set's values (or the month's map)
#	and the set compared. The values files and maps loaded are never
#	changed in place (a load makes new handles and photos), so equal
#	states give equal values.
#
# Arguments:
#	month -		the month, an element of label_list.

proc hover_state {month} {
    global view_mode im
    set photo [expr {[info exists im($month)] ? $im($month) : ""}]
    return [list $view_mode $::viewer::values::handle \
	    $::viewer::values::pending $photo $::viewer::compare::dir \
	    $::viewer::compare::handle [lindex $::viewer::compare::photos 0]]
}

# hover_value --
#	Returns the hover line's value of a month at a pixel, in the mode
#	shown: "land", "no data" or the value with its unit (two decimals
#	from a values file); in a comparison also the second set's value
#	and the difference, first less second. Without a comparison the
#	value is read alone (one photo read, or the pixel of the values
#	file); the texts of values are kept for the next time.
#
# Arguments:
#	x, y -		the pixel.
#	month -		the month, an element of label_list.

proc hover_value {x y month} {
    global label_list im view_mode
    # The state of the values and of the comparison (compare_active)
    # read in place, with one lookup of the namespace: this runs at every
    # motion of the pointer.
    namespace upvar ::viewer::values pending pending \
	    colour_texts colour_texts value_texts value_texts \
	    compare_texts compare_texts
    if {$pending ne ""} {
	values_ready
    }
    set handle $::viewer::values::handle
    if {$::viewer::compare::dir eq ""} {
	if {$handle eq "" && $view_mode eq "temperature"} {
	    set colour [$im($month) get $x $y]
	    if {![info exists colour_texts($colour)]} {
		hover_keep colour_texts $colour \
			[hover_text [sst_of_color {*}$colour] 0]
	    }
	    return $colour_texts($colour)
	}
	if {$handle ne "" && $view_mode ne "difference"} {
	    set v [lindex [values_pixel $handle $x $y $view_mode] \
		    [lsearch -exact $label_list $month]]
	    if {![info exists value_texts($v)]} {
		hover_keep value_texts $v [hover_text $v 1]
	    }
	    return $value_texts($v)
	}
    }
    set i [lsearch -exact $label_list $month]
    set v [lindex [mark_values $x $y] $i]
    set exact [expr {$handle ne ""}]
    if {$::viewer::compare::dir eq "" || $view_mode eq "difference"} {
	return [hover_text $v $exact]
    }
    set w [lindex [compare_values $x $y $view_mode] $i]
    set exact2 [expr {[compare_handle] ne ""}]
    set key "$v $w $exact $exact2"
    if {![info exists compare_texts($key)]} {
	hover_keep compare_texts $key [hover_pair_text $v $w $exact $exact2]
    }
    return $compare_texts($key)
}

# hover_pair_text --
#	Returns the hover line's value in a comparison: the first set's
#	value, the second set's and the difference, first less second, with
#	as many decimals as delta_digits gives (which depends on whether
#	each set has values, as exact and exact2 tell).
#
# Arguments:
#	v, w -		the first and the second set's value, or codes.
#	exact, exact2 -	1 when the first, the second comes from a values
#			file.

proc hover_pair_text {v w exact exact2} {
    set d [lindex [difference_of [list $v] [list $w]] 0]
    set text [hover_text $v $exact]
    append text ", second set [hover_text $w $exact2]"
    append text ", difference [signed_text $d [delta_digits]]"
    if {![value_is_code $d]} {
	append text " \u00b0C"
    }
    return $text
}

# hover_keep --
#	Keeps the hover line's text of a colour or a value in one of the
#	tables of texts, emptied first when it is full.
#
# Arguments:
#	table -		colour_texts, value_texts or compare_texts.
#	key -		the colour "r g b", the value, or the values of a
#			comparison.
#	text -		its text.

proc hover_keep {table key text} {
    variable ::viewer::values::texts_limit
    upvar #0 ::viewer::values::$table texts
    if {[array size texts] >= $texts_limit} {
	array unset texts
    }
    set texts($key) $text
}

# hover_text --
#	Returns a value as the hover line writes it: "land", "no data", or
#	the value and "°C".
#
# Arguments:
#	value -		a value or a code.
#	exact -		1 when it comes from a values file.

proc hover_text {value exact} {
    global LAND_CODE MISSING_CODE
    if {$value == $LAND_CODE} {
	return land
    } elseif {$value == $MISSING_CODE} {
	return "no data"
    }
    return "[exact_text $value $exact] \u00b0C"
}
