# region.tcl --
#
#	Choosing a region and loading its maps: the region dialog, the load
#	of the twelve monthly maps into photo images stacked on the map
#	canvas, the switch to another region in the running window, and the
#	report of a load that fails.
#
#	Procedures:
#	    query_user ?varName? ?shown?  the region dialog
#	    query_dialog varName	makes its window
#	    query_close varName		ends the dialog as Cancel does
#	    load_region code		loads (or switches to) a region's maps
#	    map_dir code		the directory that serves its maps
#	    load_months code dir	the first load, month by month
#	    load_photos code dir	the maps of a switch, as photo images
#	    replace_region code name photos  puts loaded maps in place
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

set region na
set label_list $month_label
set count 0

namespace eval ::viewer::load {
    variable title "COADS Monthly Climatology"
    variable choice ""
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
#	axes. The first load builds the display month by month (see
#	load_months); a later load, a region switch, reads all twelve maps
#	first and only then replaces the region shown (see load_photos and
#	replace_region). The region's values (values.nc beside its maps)
#	are opened, the set compared follows the switch and the view in
#	force is drawn (see values.tcl, compare.tcl, colours.tcl). Raises
#	an error when a map cannot be loaded. When the set is being
#	updated, says so once the display is up (see load_notice).
#
# Arguments:
#	code -		the region code.

proc load_region {code} {
    global map map_width map_height region dataset_name dsn
    global image_list label_list count mark_x mark_y zoom

    stop_cycling
    set map_width 512
    set map_height 512
    $map configure -width [expr {$map_width * $zoom}] \
	    -height [expr {$map_height * $zoom}]
    if {$count > 0} {
	set name [region_dataset_name $code]
	set dir [map_dir $code]
	replace_region $code $name [load_photos $code $dir]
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
    draw_plot_axes
    set mark_x 0
    set mark_y 0
    compare_follow $code
    view_refresh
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

# load_months --
#	The first load: fills the month list and loads the maps month by
#	month, each stacked on the map canvas and counted as it arrives and
#	the display brought up to date meanwhile. When a map cannot be
#	loaded, raises the error with the months before it loaded and
#	counted, and the failing month already in the month list.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_months {code dir} {
    global map image_list label_list month_label filename im tag count
    set label_list $month_label
    $image_list delete 0 end
    set i 0
    foreach month $label_list {
	set filename($month) m_[string tolower $month]$code.gif
	$image_list insert end $month
	set im($month) [load_photo $code $dir/$filename($month)]
	set tag($month) [$map create image 0 0 -anchor nw -image $im($month)]
	update idletasks
	set count [incr i]
    }
}

# load_photos --
#	Loads the twelve maps of a region into new photo images for a
#	switch, the display left as it is. Returns the photos, January
#	first; when a map cannot be loaded, the photos made are freed and
#	the error is raised.
#
# Arguments:
#	code -		the region code.
#	dir -		the directory of its maps.

proc load_photos {code dir} {
    global month_label
    set photos {}
    try {
	foreach month $month_label {
	    lappend photos [load_photo $code \
		    $dir/m_[string tolower $month]$code.gif]
	    update idletasks
	}
    } on error {message options} {
	image delete {*}$photos
	return -options $options $message
    }
    return $photos
}

# replace_region --
#	Puts the loaded photo images of a region in place of the region
#	shown: the old image items and photos are deleted, the month list
#	refilled, the readout, the pins and the plot points reset, and the
#	graticule made anew for the new origin.
#
# Arguments:
#	code -		the new region's code.
#	name -		its dataset name.
#	photos -	its twelve photo images, January first.

proc replace_region {code name photos} {
    global map region dataset_name image_list label_list
    global month_label filename im tag count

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
    view_release

    set region $code
    set dataset_name $name
    set label_list $month_label
    $image_list delete 0 end
    foreach month $label_list photo $photos {
	$image_list insert end $month
	set filename($month) m_[string tolower $month]$code.gif
	set im($month) $photo
	set tag($month) [$map create image 0 0 -anchor nw -image $photo]
    }
    set count [llength $label_list]

    reset_readout
    grid_reset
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
