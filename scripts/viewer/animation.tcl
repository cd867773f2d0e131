# animation.tcl --
#
#	The map as shown, composed into a photo image, for Save Map Image
#	and Save Animation: a month's image at the zoom with the items that
#	lie over the map drawn into it (graticule and its labels, pins,
#	marker). Save Animation writes the twelve months so composed as a
#	looping animated GIF, each frame with the month's name and the
#	region's title in its top right corner, at the pace of View, Speed.
#
#	Procedures of the views:
#	    map_compose month		a month as shown, as a new photo
#	    compose_text photo item	paints a text item into a photo
#	    animation_delay		the time each frame shows
#	    animation_caption month	a frame's caption
#	    save_animation file		Save Animation
#	    file_save_animation		File, Save Animation...
#
#	State: the namespace ::viewer::animation:
#	    font	the font of the frames' captions
#	    idle_delay	the time a frame shows when the Speed menu sets no
#			pace, in milliseconds
#	    month_names	the months' names for the captions, January first
#	and reads map, tag, im, image_list, label_list, count, region,
#	dataset_name and zoom (see marlume.tcl) and the delay of
#	::viewer::months.

namespace eval ::viewer::animation {
    variable font TkDefaultFont
    variable idle_delay 500
    variable month_names {January February March April May June July
	August September October November December}
}

# map_compose --
#	Returns a new photo image of a month as the map canvas shows it at
#	the zoom: the month's image, enlarged, and painted into it every
#	line, rectangle and text that lies above the image of the month
#	shown (graticule, labels, pins, marker), in their stacking order.
#	The caller deletes the photo.
#
# Arguments:
#	month -		the month, an element of label_list.

proc map_compose {month} {
    global map tag image_list zoom
    variable ::viewer::zoom::photo
    set shown [$image_list get active]
    set p [image create photo]
    try {
	if {$zoom == 1} {
	    $p copy [month_source $month]
	} elseif {[info exists photo($month)]} {
	    $p copy $photo($month)
	} else {
	    $p copy [month_source $month] -zoom $zoom
	}
	set items [$map find all]
	foreach item [lrange $items [lsearch $items $tag($shown)]+1 end] {
	    switch -- [$map type $item] {
		image {}
		text { compose_text $p $item }
		default { photo_draw $p $map $item }
	    }
	}
    } on error {message options} {
	image delete $p
	return -options $options $message
    }
    return $p
}

# compose_text --
#	Paints a text item of the map canvas into a photo where the canvas
#	shows it, in its colour and font, on the white of the labels'
#	backing. Hidden items are left out.
#
# Arguments:
#	photo -		the photo image.
#	item -		the text item's id.

proc compose_text {photo item} {
    global map
    if {[$map itemcget $item -state] eq "hidden"} {
	return
    }
    lassign [$map coords $item] x y
    photo_draw_text $photo [expr {round($x)}] [expr {round($y)}] \
	    [$map itemcget $item -text] [$map itemcget $item -font] \
	    [$map itemcget $item -fill] white [$map itemcget $item -anchor] 0
}

# animation_delay --
#	Returns the time each frame of an animation shows, in milliseconds:
#	the pace of View, Speed, or idle_delay when it sets none.
#
# Arguments:
#	None.

proc animation_delay {} {
    variable ::viewer::months::delay
    variable ::viewer::animation::idle_delay
    return [expr {$delay > 0 ? $delay : $idle_delay}]
}

# animation_caption --
#	Returns the caption of a month's frame: the month's name over the
#	region's title (the first line of its dataset name).
#
# Arguments:
#	month -		the month.

proc animation_caption {month} {
    global dataset_name month_label
    variable ::viewer::animation::month_names
    set i [lsearch -exact $month_label $month]
    set name [expr {$i >= 0 ? [lindex $month_names $i] : $month}]
    return "$name\n[lindex [split $dataset_name \n] 0]"
}

# save_animation --
#	Writes the twelve months as shown to a file as an animated GIF that
#	loops for ever, one frame a month in the month list's order, each
#	captioned (see animation_caption), at animation_delay a frame. At a
#	zoom above 1 the enlarged images of the months not shown are given
#	up first and made again in the event loop afterwards, so that the
#	frames and those images stay within twelve of the map's size and
#	one. The file is written whole or not at all; raises an error that
#	names the file and what went wrong.
#
# Arguments:
#	file -		the file.

proc save_animation {file} {
    global count label_list image_list
    variable ::viewer::animation::font
    if {$count == 0} {
	error "No maps are loaded."
    }
    if {$file eq ""} {
	error "No file name given."
    }
    load_finish
    zoom_release [$image_list get active]
    set frames {}
    try {
	foreach month $label_list {
	    set p [map_compose $month]
	    lappend frames $p
	    photo_draw_text $p [expr {[image width $p] - 4}] 4 \
		    [animation_caption $month] $font white black ne 3
	}
	gif_write_animation $file [animation_delay] {*}$frames
    } finally {
	image delete {*}$frames
    }
}

# file_save_animation --
#	File, Save Animation...: asks for a file name with the file dialog
#	and saves the animation there; a failure is shown in a message box.
#
# Arguments:
#	None.

proc file_save_animation {} {
    global region
    stop_cycling
    set file [tk_getSaveFile -parent . -title "Save Animation" \
	    -filetypes {{{GIF images} .gif} {{All files} *}} \
	    -initialfile $region-animation.gif -defaultextension .gif]
    if {$file ne ""} {
	report_failure "Marlume: cannot save" [list save_animation $file]
    }
}
