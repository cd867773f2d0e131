# compare.tcl --
#
#	Comparing the set shown with a second set: another map set's
#	directory (its maps in DIR/data/<code>, its dataset.txt in DIR/doc)
#	that holds the region shown. Its values (values.nc beside its maps)
#	or, without them, its maps' colours are loaded beside the first
#	set's. The readout then lists per month the difference, first less
#	second, in a third list beside the value list, the plot draws the
#	second set's cycle dashed, the hover line gives both values and the
#	difference, and the exports get the second set's values and the
#	differences. A region switch switches both sets, or ends the
#	comparison with a message when the second set lacks the region.
#
#	Procedures that need no Tk (the model):
#	    compare_problem dir code	why a set cannot be compared, or ""
#	    delta_digits		decimals of the differences shown
#	Procedures of the views:
#	    compare_set dir		compares the set shown with dir
#	    compare_clear		ends the comparison
#	    compare_active		whether a comparison is in force
#	    compare_handle		the second set's values handle, or ""
#	    compare_values x y mode	the second set's twelve values
#	    compare_load dir code	loads the second set's region
#	    compare_release		frees the second set's region
#	    compare_follow code		follows a region switch
#	    compare_forget		forgets the second set's readout
#	    compare_readout x y first	the second series and the differences
#	    compare_list_show		makes or removes the third list
#	    compare_title		the second set's title
#	    file_compare		File, Compare With...
#	    compare_option		the comparison --compare asks for
#
#	State: the global option_compare (set by the launcher); reads
#	region, label_list, month_label, count, view_mode and the widget
#	globals; the namespace ::viewer::compare:
#	    dir		the second set's directory, "" without a comparison
#	    title	its title (dataset.txt, else the directory's name)
#	    handle	the values of its region, or ""
#	    photos	its region's twelve maps as photo images, January
#			first, when it has no values; else empty
#	    series	its twelve values at the mark, in the mode shown, or
#			empty (difference mode, or no readout yet)
#	    delta	the differences at the mark, first less second
#	    list	path of the third list

namespace eval ::viewer::compare {
    variable dir ""
    variable title ""
    variable handle ""
    variable photos {}
    variable series {}
    variable delta {}
    variable list .w.legend.layer.delta
}

# The command-line option --compare, which the launcher sets (empty when
# not given, or when the script runs in another shell).
if {![info exists option_compare]} {
    set option_compare ""
}

# compare_problem --
#	Tells why a directory cannot serve as the second set for a region:
#	it must be a directory whose data/<code> holds the region's maps.
#	Returns the empty string or the reason.
#
# Arguments:
#	dir -		the directory.
#	code -		the region code.

proc compare_problem {dir code} {
    variable ::viewer::tables::label
    if {$dir eq ""} {
	return "No directory was given."
    }
    if {![file isdirectory $dir]} {
	return "\"$dir\" is not a directory."
    }
    set maps [file join $dir data $code]
    if {![file isfile [file join $maps [map_first_file $code]]]} {
	return "\"$dir\" holds no maps of the region shown, $code\
		($label($code)): [file join $maps [map_first_file $code]]\
		was not found."
    }
    return ""
}

# delta_digits --
#	Returns the number of decimals of the differences shown: two when
#	both sets have values, else one.
#
# Arguments:
#	None.

proc delta_digits {} {
    set handle [values_handle]
    return [expr {$handle ne "" && [compare_handle] ne "" ? 2 : 1}]
}

# compare_active --
#	Returns 1 while a comparison is in force, else 0.
#
# Arguments:
#	None.

proc compare_active {} {
    variable ::viewer::compare::dir
    return [expr {$dir ne ""}]
}

# compare_handle --
#	Returns the values handle of the second set's region, or "".
#
# Arguments:
#	None.

proc compare_handle {} {
    variable ::viewer::compare::handle
    return $handle
}

# compare_title --
#	Returns the second set's title, or "" without a comparison.
#
# Arguments:
#	None.

proc compare_title {} {
    variable ::viewer::compare::title
    return $title
}

# compare_values --
#	Returns the second set's twelve values at a pixel.
#
# Arguments:
#	x, y -		the pixel.
#	mode -		temperature or anomaly.

proc compare_values {x y mode} {
    variable ::viewer::compare::handle
    variable ::viewer::compare::photos
    return [set_values $handle $photos $x $y $mode]
}

# compare_load --
#	Loads the second set's region: its values, or else its twelve
#	maps. Raises an error, the region of the comparison left as it
#	was, when the maps cannot be loaded.
#
# Arguments:
#	dir -		the second set's directory.
#	code -		the region code.

proc compare_load {dir code} {
    set problem [compare_problem $dir $code]
    if {$problem ne ""} {
	error $problem
    }
    set maps [file join $dir data $code]
    set h [values_open_checked [values_file $maps]]
    set loaded {}
    if {$h eq ""} {
	set loaded [load_photos $code $maps]
    }
    compare_release
    set ::viewer::compare::handle $h
    set ::viewer::compare::photos $loaded
}

# compare_release --
#	Frees the values or maps of the second set's region.
#
# Arguments:
#	None.

proc compare_release {} {
    variable ::viewer::compare::handle
    variable ::viewer::compare::photos
    if {$handle ne ""} {
	catch {values_close $handle}
    }
    if {[llength $photos]} {
	image delete {*}$photos
    }
    set handle ""
    set photos {}
}

# compare_set --
#	Compares the set shown with the set in a directory, for the region
#	shown: the readout, the plot, the hover line and the exports show
#	both and their difference. Raises an error naming the problem when
#	the directory holds no maps of the region; a comparison in force
#	then stays.
#
# Arguments:
#	dir -		the second set's directory.

proc compare_set {dir} {
    global region count
    variable ::viewer::compare::title
    if {$count == 0} {
	error "No maps are loaded."
    }
    set dir [file normalize $dir]
    compare_load $dir $region
    set ::viewer::compare::dir $dir
    set title [file tail $dir]
    set path [file join $dir doc dataset.txt]
    if {[file exists $path] && ![catch {dataset_read $path} info]
	    && [dict exists $info title]} {
	set title [dict get $info title]
    }
    compare_list_show
    view_refresh
}

# compare_clear --
#	Ends the comparison: the third list goes, and a difference shown
#	gives way to temperatures.
#
# Arguments:
#	None.

proc compare_clear {} {
    variable ::viewer::compare::dir
    variable ::viewer::compare::title
    compare_release
    set dir ""
    set title ""
    compare_forget
    view_refresh
}

# compare_forget --
#	Forgets the second set's readout: its series, the dashed cycle on
#	the plot and the differences, whose list (while a comparison is in
#	force) shows "--" again.
#
# Arguments:
#	None.

proc compare_forget {} {
    global plot
    variable ::viewer::compare::series
    variable ::viewer::compare::delta
    set series {}
    set delta {}
    $plot delete compare
    compare_list_show
}

# compare_follow --
#	Follows a region switch: loads the second set's maps of the new
#	region, or, when it lacks them, ends the comparison and says so in
#	a message box once the switch is done.
#
# Arguments:
#	code -		the new region's code.

proc compare_follow {code} {
    variable ::viewer::compare::dir
    if {![compare_active]} {
	return
    }
    if {![catch {compare_load $dir $code} message]} {
	compare_forget
    } else {
	set old $dir
	compare_clear
	after idle [list tk_messageBox -icon warning -type ok \
		-title "Marlume: comparison ended" -message "The comparison\
		with $old has ended: $message"]
    }
}

# compare_list_show --
#	Makes the third list beside the value list while a comparison is in
#	force, with a row of "--" per month, and removes it otherwise.
#
# Arguments:
#	None.

proc compare_list_show {} {
    global value_list default_background label_list
    variable ::viewer::compare::list
    if {![compare_active]} {
	destroy $list
	return
    }
    if {![winfo exists $list]} {
	listbox $list -height 12 -width 6 -selectmode single \
		-exportselection false -relief flat \
		-background $default_background
	pack $list -side right -expand false -before $value_list
	bind $list <ButtonPress-1> {stop_cycling; %W selection clear 0 end}
	bind $list <ButtonRelease-1> {%W selection clear 0 end}
    }
    $list delete 0 end
    foreach month $label_list {
	$list insert end --
    }
}

# compare_readout --
#	Reads the second set at the mark: its series in the mode shown (none
#	in difference mode, where the value list shows the difference) and
#	the differences, first less second, listed in the third list.
#
# Arguments:
#	x, y -		the pixel.
#	first -		the first set's values there, in the mode shown.

proc compare_readout {x y first} {
    global view_mode
    variable ::viewer::compare::series
    variable ::viewer::compare::delta
    variable ::viewer::compare::list
    if {![compare_active]} {
	return
    }
    if {$view_mode eq "difference"} {
	set series {}
	set delta $first
    } else {
	set series [compare_values $x $y $view_mode]
	set delta [difference_of $first $series]
    }
    set digits [delta_digits]
    $list delete 0 end
    $list insert end {*}[lmap d $delta {signed_text $d $digits}]
}

# file_compare --
#	File, Compare With...: asks for the second set's directory and
#	compares with it; a directory that cannot be compared is named in a
#	message box.
#
# Arguments:
#	None.

proc file_compare {} {
    global region
    variable ::viewer::tables::label
    stop_cycling
    set dir [tk_chooseDirectory -parent . -mustexist true \
	    -title "Compare $label($region) with the set in..."]
    if {$dir ne ""} {
	report_failure "Marlume: cannot compare" [list compare_set $dir]
    }
}

# compare_option --
#	Starts the comparison that --compare DIR asks for, once, after the
#	first load; a directory that cannot be compared is named in a
#	message box once the window is up.
#
# Arguments:
#	None.

proc compare_option {} {
    global option_compare
    set dir $option_compare
    set option_compare ""
    if {$dir ne "" && [catch {compare_set $dir} message]} {
	after idle [list tk_messageBox -icon error -type ok \
		-title "Marlume: cannot compare" -message $message]
    }
}
