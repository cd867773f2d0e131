# region.tcl --
#
#	Choosing a region and loading its maps: the region dialog, the load
#	of the twelve monthly maps into photo images stacked on the map
#	canvas, the switch to another region in the running window, and the
#	report of a load that fails.
#
#	The twelve maps are decoded at once on worker threads (gif_load).
#	Once all are decoded and sound, the first month is shown and the
#	other eleven go into their photos one per turn of the event loop,
#	so that the window answers meanwhile; whatever needs them all
#	(the readout, the animation, an export) completes the load first
#	(load_finish). The image items of the months not shown get their
#	photos in the event loop afterwards, or when first shown (see
#	zoom_month): making a photo's display copy costs more than
#	decoding it.
#
#	Procedures:
#	    query_user ?varName? ?shown?  the region dialog
#	    query_dialog varName	makes its window
#	    query_close varName		ends the dialog as Cancel does
#	    load_region code		loads (or switches to) a region's maps
#	    map_dir code		the directory that serves its maps
#	    map_paths code dir		the paths of its twelve maps
#	    load_start code dir		begins decoding them
#	    load_months code dir	the first load: its first month
#	    load_first code dir		the first month of a switch
#	    load_refused code dir problems  the error of the first map refused
#	    replace_region code name first  puts the first month in place
#	    load_step			puts the next month of the load in place
#	    load_later			has the event loop run load_step
#	    load_finish			completes the load in progress
#	    load_done			draws what needs all twelve months
#	    load_photos code dir	a region's maps as photo images
#	    load_photo code path	one map file as a checked photo image
#	    gif_photo data		a photo image of checked GIF bytes
#	    load_error code file problem  the message of a failed load
#	    load_failed message		reports a failed first load, ends
#	    load_notice top		tells that the set loaded is being updated
#	    file_region			File, Region...: asks and switches
#
#	State: the globals region, done, dataset_name, label_list, count,
#	filename, im and tag, and reads zoom (see marlume.tcl); reads
#	option_region, which
#	the launcher sets; the namespace ::viewer::load:
#	    title	the dialog's heading when the set names none
#	    choice	the region chosen in the dialog of a switch, which
#			leaves region at the region shown meanwhile
#	    load	the gif_load of the months still to be put in place,
#			or "" when none are
#	    ready	the photos of the next of them already written
#	    step	the id of the event that puts the next one, or ""

set region na
set label_list $month_label
set count 0

namespace eval ::viewer::load {
    variable title "COADS Monthly Climatology"
    variable choice ""
    variable load ""
    variable ready {}
    variable step ""
}

# query_user --
#	Asks for an ocean region in the dialog .query and waits until
#	Display or Cancel is pressed or the dialog is closed. On return the
#	variable holds the chosen code, or the empty string after Cancel or
#	a close, and .query no longer exists. The first call after a start
#	with --region takes that region without a dialog.
#
# Arguments:
#	varName -	the global variable the radio buttons write, region
#			unless given; its value is preselected.
#	shown -		a script run at global level once the dialog is on
#			the screen and before the wait (without a dialog:
#			before the return); none unless given.

proc query_user {{varName region} {shown ""}} {
    global done option_region

    # A region given with --region is taken once, instead of asking.
    if {$option_region ne ""} {
	uplevel #0 [list set $varName $option_region]
	set option_region ""
	uplevel #0 $shown
	set done 1
	return
    }

    query_dialog $varName
    # Where no window manager iconifies the main window, the dialog must
    # still be seen above it, once both are mapped. update idletasks
    # also sends the map to the server before the shown script runs.
    update idletasks
    raise .query
    uplevel #0 $shown

    # A close through the window manager, or the dialog destroyed in any
    # other way while it waits, counts as Cancel.
    set done 0
    wm protocol .query WM_DELETE_WINDOW [list query_close $varName]
    bind .query <Destroy> \
	    "if {\"%W\" eq \".query\"} {[list query_close $varName]}"

    set old_focus [focus]
    focus .query
    catch {grab .query}
    tkwait variable done
    catch {grab release .query}
    if {$old_focus ne "" && [winfo exists $old_focus]} {
	focus $old_focus
    }
    destroy .query
}

# query_dialog --
#	Makes the region dialog .query: the heading (the title in the set's
#	dataset.txt, see dataset_value), a radio button per region in the
#	order of the regions table, and the Display and Cancel buttons,
#	which set done.
#
# Arguments:
#	varName -	the global variable the radio buttons write.

proc query_dialog {varName} {
    variable ::viewer::tables::codes
    variable ::viewer::tables::label
    variable ::viewer::load::title

    toplevel .query
    # A long title from dataset.txt wraps instead of widening the dialog
    # beyond the screen.
    set heading [dataset_value title $title]
    if {[dataset_updating]} {
	append heading " (being updated)"
    }
    if {[compare_active]} {
	append heading "\ncompared with [compare_title]"
    }
    label .query.title -text $heading \
	    -font {Helvetica 18 bold} -wraplength 640 -justify left
    label .query.label -text "Select an oceanic region:"
    grid .query.title -row 0 -column 0 -sticky w
    grid .query.label -row 1 -column 0 -sticky w
    set row 2
    foreach code $codes {
	radiobutton .query.$code -variable $varName -value $code \
		-text $label($code)
	grid .query.$code -row $row -column 0 -sticky w -padx 16
	incr row
    }
    button .query.display -text "Display" -command {set done 1}
    button .query.cancel -text "Cancel" \
	    -command "[list set $varName ""]; set done 1"
    grid .query.display -row 11 -column 0 -sticky w -padx 4 -pady 4
    grid .query.cancel -row 11 -column 1 -sticky e -padx 4 -pady 4
    wm title .query "Marlume: select ocean region"
}

# query_close --
#	Ends the region dialog as Cancel does, unless it has already ended.
#
# Arguments:
#	varName -	the global variable of the dialog's radio buttons.

proc query_close {varName} {
    global done
    if {!$done} {
	uplevel #0 [list set $varName ""]
	set done 1
    }
}

# load_failed --
#	Reports a failed load in a message box and ends the program: the
#	main window and its bindings are given up first, so that nothing
#	half-loaded shows or runs behind the message.
#
# Arguments:
#	message -	what went wrong, as load_region raised it.

proc load_failed {message} {
    global plot
    bind $plot <Configure> {}
    wm withdraw .
    tk_messageBox -icon error -type ok -title "Marlume: cannot load maps" \
	    -message $message
    exit 1
}

# load_error --
#	Returns the message of a failed load: the region, the file and what
#	was wrong with it, and every directory searched, in order.
#
# Arguments:
#	code -		the region code.
#	file -		the file, as the message names it ("The file ...").
#	problem -	what was wrong with it.

proc load_error {code file problem} {
    variable ::viewer::tables::label
    set dirs [map_search_dirs $code]
    return "The maps of the region $code ($label($code)) could not\
	    be loaded.\n\n$file $problem.\n\nThe maps are taken from the first\
	    of these directories that holds [map_first_file $code] (relative\
	    ones from [pwd]):\n    [join $dirs "\n    "]"
}

# gif_photo --
#	Makes a photo image from checked GIF data and returns its name; the
#	data is not kept with the image.
#
# Arguments:
#	data -		the bytes of the image.

proc gif_photo {data} {
    set photo [image create photo -format gif -data $data]
    $photo configure -data {}
    return $photo
}

# load_photo --
#	Reads a map image into a new photo image and returns its name.
#	Raises an error naming what is wrong when the file is missing, not
#	a regular file, unreadable, larger than map_limit, not a GIF image,
#	not map_width by map_height pixels, not one frame that fills the
#	image, truncated or damaged. The file is read once and decoded
#	strictly by gif_read, so that a damaged image data stream is
#	refused rather than shown with altered pixels.
#
# Arguments:
#	code -		the region code, for the message.
#	path -		the file.

proc load_photo {code path} {
    global map_width map_height
    variable ::viewer::files::map_limit
    set photo [image create photo]
    if {[catch {gif_read $path $photo -width $map_width \
	    -height $map_height -limit $map_limit} problem]} {
	image delete $photo
	error [load_error $code "The file $path" $problem]
    }
    return $photo
}

# load_region --
#	Loads the twelve monthly maps of a region, stacks them on the map
#	canvas with January on top, fills the month list and draws the plot
#	axes. The maps are decoded at once and checked before anything is
#	shown. The first load builds the display month by month (see
#	load_months); a later load, a region switch, replaces the region
#	shown only once the new maps are decoded and sound (see load_first
#	and replace_region). In both the first month is shown at once and
#	the other eleven follow in the event loop (see load_step); the plot
#	axes and the view in force are drawn once all are there (see
#	load_done). The region's values (values.nc beside its maps) are
#	opened and the set compared follows the switch (see values.tcl,
#	compare.tcl, colours.tcl). Raises an error when a map cannot be
#	loaded. When the set is being updated, says so once the display is
#	up (see load_notice).
#
# Arguments:
#	code -		the region code.

proc load_region {code} {
    global map map_width map_height region dataset_name dsn
    global image_list label_list count mark_x mark_y zoom

    load_finish
    stop_cycling
    set map_width 512
    set map_height 512
    $map configure -width [expr {$map_width * $zoom}] \
	    -height [expr {$map_height * $zoom}]
    if {$count > 0} {
	set name [region_dataset_name $code]
	set dir [map_dir $code]
	replace_region $code $name [load_first $code $dir]
    } else {
	set region $code
	set dataset_name [region_dataset_name $code]
	readout_prompt
	set dir [map_dir $code]
	load_months $code $dir
    }
    values_attach $dir
    $image_list selection clear 0 end
    $image_list selection set 0
    $image_list activate 0
    zoom_refresh
    show_map [lindex $label_list 0]
    set mark_x 0
    set mark_y 0
    compare_follow $code
    load_later
    set top [map_set_top $dir]
    if {[set_updating $top]} {
	after idle [list load_notice $top]
    }
}

# load_notice --
#	Tells in a message box that the set whose maps were just loaded is
#	being updated, so that its regions and its title may come from two
#	runs of marlume-maps until the update is completed.
#
# Arguments:
#	top -		the set's top directory.

proc load_notice {top} {
    tk_messageBox -icon warning -type ok \
	    -title "Marlume: map set being updated" -message "The map set in\
	    $top is being updated: marlume-maps has not yet\
	    put all of a new set in place, so its regions, title and\
	    documentation may come from different runs.\n\nThe next run of\
	    marlume-maps into the set completes the update, as does\
	    \"marlume-maps --recover $top\"."
}

# map_dir --
#	Returns the directory that serves the maps of a region, the first
#	of map_directories; raises the load's error when there is none,
#	naming the set given with --data when there is one.
#
# Arguments:
#	code -		the region code.

proc map_dir {code} {
    global option_data
    variable ::viewer::tables::label
    foreach d [map_directories $code] {
	if {[file isdirectory $d]} {
	    return $d
	}
    }
    if {$option_data ne ""} {
	error "The set $option_data has no maps of the region $code\
		($label($code)): [file join $option_data data $code \
		[map_first_file $code]] was not found."
    }
    error [load_error $code "No directory holds the maps; the first,\
	    [map_first_file $code]," "was not found"]
}

# map_paths --
#	Returns the paths of the twelve maps of a region in a directory,
#	January first.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc map_paths {code dir} {
    global month_label
    return [lmap month $month_label {
	string cat $dir/m_[string tolower $month]$code.gif
    }]
}

# load_start --
#	Begins decoding the twelve maps of a region at once, under the
#	limits of a map, and returns the gif_load.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_start {code dir} {
    global map_width map_height
    variable ::viewer::files::map_limit
    return [gif_load start [map_paths $code $dir] -width $map_width \
	    -height $map_height -limit $map_limit]
}

# load_refused --
#	Raises the error of the first map of a load that was refused, if
#	one was, naming its file and what is wrong with it; returns the
#	empty string otherwise.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.
#	problems -	per map, what gif_load wait said of it.

proc load_refused {code dir problems} {
    foreach problem $problems path [map_paths $code $dir] {
	if {$problem ne ""} {
	    return -code error [load_error $code "The file $path" $problem]
	}
    }
    return ""
}

# load_months --
#	The first load: fills the month list with January, shows its map
#	on the map canvas and counts it, once all twelve maps are decoded
#	and sound; the other months follow (see load_step). When a map
#	cannot be loaded, the months before it are loaded and counted, the
#	failing month is in the month list, and the error is raised.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_months {code dir} {
    global map image_list label_list month_label filename im tag count
    variable ::viewer::load::load
    variable ::viewer::load::step
    set label_list $month_label
    $image_list delete 0 end
    set h [load_start $code $dir]
    set month [lindex $label_list 0]
    set filename($month) m_[string tolower $month]$code.gif
    $image_list insert end $month
    # The item is made while the maps are decoded: Tk allocates its
    # colours for photos on the first display copy.
    set photo [image create photo]
    set item [$map create image 0 0 -anchor nw -image $photo]
    set problems [gif_load wait $h]
    if {[lindex $problems 0] ne ""} {
	$map delete $item
	image delete $photo
	gif_load close $h
	load_refused $code $dir $problems
    }
    gif_load put $h 0 $photo
    set im($month) $photo
    set tag($month) $item
    update idletasks
    set count 1
    set load $h
    if {[catch {load_refused $code $dir $problems} failed]} {
	# The months before the one refused, then its row.
	set bad [lsearch -not -exact $problems ""]
	while {$count < $bad} {
	    load_step
	}
	after cancel $step
	set month [lindex $label_list $bad]
	set filename($month) m_[string tolower $month]$code.gif
	$image_list insert end $month
	gif_load close $h
	set load ""
	error $failed
    }
}

# load_first --
#	The first month of a region switch: decodes the twelve maps and,
#	when all are sound, puts January into a new photo shown by a new
#	image item on top of the map canvas, the region shown left as it
#	is. While the maps are decoded the months decoded go into their
#	photos too, in order. Returns {load photos item}: the gif_load
#	holding the other months, the photos written (January first) and
#	the item. When a map cannot be loaded, what was made is freed and
#	the error is raised.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_first {code dir} {
    global map
    set h [load_start $code $dir]
    set photos {}
    try {
	while {[llength $photos] < 12} {
	    set i [llength $photos]
	    if {$i > 0 && [gif_load finished $h] == 12} {
		break
	    }
	    if {[gif_load wait $h $i] ne ""} {
		break
	    }
	    set photo [image create photo]
	    lappend photos $photo
	    gif_load put $h $i $photo
	}
	load_refused $code $dir [gif_load wait $h]
    } on error {message options} {
	image delete {*}$photos
	gif_load close $h
	return -options $options $message
    }
    set item [$map create image 0 0 -anchor nw -image [lindex $photos 0]]
    return [list $h $photos $item]
}

# replace_region --
#	Puts the first month of a region in place of the region shown: the
#	old image items and photos are deleted, the month list refilled
#	with January, the readout, the pins and the plot points reset, and
#	the graticule made anew for the new origin. The other months follow
#	(see load_step).
#
# Arguments:
#	code -		the new region's code.
#	name -		its dataset name.
#	first -		its first month, as load_first returns it.

proc replace_region {code name first} {
    global map region dataset_name image_list label_list
    global month_label filename im tag count
    variable ::viewer::load::load
    variable ::viewer::load::ready

    lassign $first h photos item
    set old {}
    foreach month $label_list {
	if {[info exists tag($month)]} {
	    $map delete $tag($month)
	}
	if {[info exists im($month)]} {
	    lappend old $im($month)
	}
    }
    image delete {*}$old
    array unset tag
    array unset im
    array unset filename
    view_release

    set region $code
    set dataset_name $name
    set label_list $month_label
    $image_list delete 0 end
    set month [lindex $label_list 0]
    $image_list insert end $month
    set filename($month) m_[string tolower $month]$code.gif
    set im($month) [lindex $photos 0]
    set tag($month) $item
    set count 1
    set load $h
    set ready [lrange $photos 1 end]

    reset_readout
    grid_reset
    update idletasks
}

# load_step --
#	Puts the next month of the load in progress in place: its row in
#	the month list, its file name, its photo (written already, or now)
#	and its image item, under
#	the month shown and as yet without its photo (see zoom_month), and
#	counts it; asks for the next turn of the event loop to go on, and
#	after the last month draws what needs them all (see load_done).
#	Does nothing when no load is in progress.
#
# Arguments:
#	None.

proc load_step {} {
    global map image_list label_list region filename im tag count
    variable ::viewer::load::load
    variable ::viewer::load::ready
    variable ::viewer::load::step
    after cancel $step
    set step ""
    if {$load eq ""} {
	return
    }
    if {$count < [llength $label_list]} {
	set month [lindex $label_list $count]
	$image_list insert end $month
	set filename($month) m_[string tolower $month]$region.gif
	if {[llength $ready]} {
	    set ready [lassign $ready photo]
	} else {
	    set photo [image create photo]
	    gif_load put $load $count $photo
	}
	set im($month) $photo
	set tag($month) [$map create image 0 0 -anchor nw]
	$map lower $tag($month) $tag([lindex $label_list 0])
	incr count
    }
    if {$count < [llength $label_list]} {
	load_later
    } else {
	load_done
    }
}

# load_later --
#	Asks the event loop to put the next month of the load in progress
#	in place (see load_step) at its next turn, after the events
#	waiting.
#
# Arguments:
#	None.

proc load_later {} {
    variable ::viewer::load::step
    after cancel $step
    set step [after 0 load_step]
}

# load_finish --
#	Completes the load in progress at once: what needs the maps of all
#	twelve months calls it first.
#
# Arguments:
#	None.

proc load_finish {} {
    variable ::viewer::load::load
    while {$load ne ""} {
	load_step
    }
}

# load_done --
#	Ends the load once all twelve months are in place: its maps are
#	given up, and the plot axes and the view in force (the maps or the
#	photos drawn from the values, the colour bar, the readout and the
#	pins) are drawn.
#
# Arguments:
#	None.

proc load_done {} {
    variable ::viewer::load::load
    gif_load close $load
    set load ""
    view_refresh
}

# load_photos --
#	Loads the twelve maps of a region into new photo images, decoded at
#	once, the display left as it is. Returns the photos, January first;
#	when a map cannot be loaded, nothing is kept and the error is
#	raised.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_photos {code dir} {
    set h [load_start $code $dir]
    try {
	load_refused $code $dir [gif_load wait $h]
	set photos {}
	for {set i 0} {$i < 12} {incr i} {
	    set photo [image create photo]
	    lappend photos $photo
	    gif_load put $h $i $photo
	}
    } on error {message options} {
	if {[info exists photos]} {
	    image delete {*}$photos
	}
	return -options $options $message
    } finally {
	gif_load close $h
    }
    return $photos
}

# file_region --
#	File, Region...: asks for a region again and shows it in the running
#	window. Cancel keeps the region shown; a region whose maps cannot be
#	loaded is reported in a message box and the region shown stays.
#
# Arguments:
#	None.

proc file_region {} {
    global region
    variable ::viewer::load::choice
    stop_cycling
    if {[winfo exists .query]} {
	raise .query
	return
    }
    set choice $region
    query_user ::viewer::load::choice
    if {$choice eq ""} {
	return
    }
    if {[catch {load_region $choice} message]} {
	tk_messageBox -icon error -type ok -title "Marlume: cannot load maps" \
		-message $message
    }
}
