# zoom.tcl --
#
#	The zoom of the map: each map pixel shown as a block of zoom by zoom
#	screen pixels (1 to 4), pixel-exact, the map canvas zoom times the
#	map's size. The maps stay as loaded (the readout reads them); each
#	month's image item shows a copy enlarged with the photo zoom of Tk,
#	made for the month shown at once and for the others soon after, in
#	the event loop, or at once when one is shown first. At zoom 1 the
#	items of a region just loaded get their maps in the same way: the
#	load leaves the months not shown without one (see load_step). The items over
#	the map (marker, pins, graticule and its labels) are placed from map
#	pixels through zoom_box and zoom_line, and placed again when the
#	zoom changes. At start-up the zoom follows the screen's density.
#
#	Procedures that need no Tk (the model):
#	    zoom_pixel n x y		the map pixel under a canvas point
#	    zoom_centre n v		the canvas coordinate of a pixel's centre
#	    zoom_box n x y half		a rectangle about a pixel, on the canvas
#	    zoom_for_dpi dpi		the start-up zoom for a density
#	    zoom_value value		a zoom checked, or an error
#	Procedures of the views:
#	    zoom_start			the start-up zoom: --zoom or the screen
#	    view_zoom n			View, Zoom: shows the map at zoom n
#	    zoom_step delta		one step in or out (the keys, the wheel)
#	    zoom_due month		whether a month's item lacks its image
#	    zoom_month month		makes a month's enlarged image, if due
#	    zoom_refresh		makes every month's image anew
#	    zoom_next			the next month's image, in the event loop
#	    zoom_release keep		gives up all enlarged photos but one
#	    zoom_place			places the items over the map anew
#	    zoom_size			the map canvas's size at the zoom
#
#	State: the global zoom (1 to 4), and reads map, map_width,
#	map_height, label_list, im, tag, count, mark_x, mark_y, marker and
#	show_marker (see marlume.tcl); the namespace ::viewer::zoom:
#	    photo	per month: its enlarged photo at the zoom (none at 1)
#	    pending	the id of the event that makes the next month's
#			enlarged photo, or empty
#	    choices	the zooms of the View menu
#	    shown	the zoom the map canvas shows (zoom, once applied;
#			zoom is also the View menu's variable)
#	At most twelve enlarged photos live at once: those of a zoom are
#	deleted before those of the next are made.

set zoom 1
if {![info exists option_zoom]} {
    set option_zoom ""
}

namespace eval ::viewer::zoom {
    variable photo
    array set photo {}
    variable pending ""
    variable choices {1 2 3 4}
    variable shown 1
}

# zoom_pixel --
#	Returns the map pixel {x y} under a point of the map canvas at a
#	zoom: the block of zoom by zoom canvas pixels it lies in. Points
#	left of or above the map give negative pixels.
#
# Arguments:
#	n -		the zoom.
#	x, y -		the canvas point, in pixels.

proc zoom_pixel {n x y} {
    return [list [expr {int(floor(double($x) / $n))}] \
	    [expr {int(floor(double($y) / $n))}]]
}

# zoom_centre --
#	Returns the canvas coordinate of the middle of a map pixel's block
#	at a zoom (the pixel itself at zoom 1).
#
# Arguments:
#	n -		the zoom.
#	v -		the pixel's column or row.

proc zoom_centre {n v} {
    return [expr {$v * $n + $n / 2}]
}

# zoom_box --
#	Returns the canvas rectangle {x1 y1 x2 y2} that frames a map pixel
#	with half map pixels on each side of it, at a zoom: the marker and
#	the pins' marks (at zoom 1, x - half to x + half).
#
# Arguments:
#	n -		the zoom.
#	x, y -		the map pixel.
#	half -		the half size, in map pixels.

proc zoom_box {n x y half} {
    set cx [zoom_centre $n $x]
    set cy [zoom_centre $n $y]
    set d [expr {$half * $n}]
    return [list [expr {$cx - $d}] [expr {$cy - $d}] [expr {$cx + $d}] \
	    [expr {$cy + $d}]]
}

# zoom_for_dpi --
#	Returns the start-up zoom for a screen of a density: dpi / 96
#	rounded, from 1 to 4. The density is taken to the nearest whole dot
#	per inch first: X servers derive it from a size in whole
#	millimetres, so a 144-dpi screen reports 143.9 and would otherwise
#	fall to the zoom below.
#
# Arguments:
#	dpi -		screen pixels per inch, as Tk reports it.

proc zoom_for_dpi {dpi} {
    set n [expr {round(round($dpi) / 96.0)}]
    return [expr {$n < 1 ? 1 : $n > 4 ? 4 : $n}]
}

# zoom_value --
#	Returns a zoom as an integer from 1 to 4; raises an error naming
#	the value otherwise.
#
# Arguments:
#	value -		the zoom asked for.

proc zoom_value {value} {
    variable ::viewer::zoom::choices
    if {![string is integer -strict $value] || $value ni $choices} {
	error "The zoom must be 1, 2, 3 or 4, not \"$value\"."
    }
    return [expr {int($value)}]
}

# zoom_start --
#	Sets the start-up zoom before the first load: --zoom when given,
#	else the one for the screen's density as Tk reports it (Tk's
#	scaling is left as Tk set it, so the fonts follow the screen too).
#
# Arguments:
#	None.

proc zoom_start {} {
    global zoom option_zoom
    variable ::viewer::zoom::shown
    if {$option_zoom ne ""} {
	set zoom [zoom_value $option_zoom]
    } else {
	set zoom [zoom_for_dpi [winfo fpixels . 1i]]
    }
    set shown $zoom
}

# zoom_size --
#	Returns the width and height of the map canvas at the zoom.
#
# Arguments:
#	None.

proc zoom_size {} {
    global zoom map_width map_height
    return [list [expr {$map_width * $zoom}] [expr {$map_height * $zoom}]]
}

# view_zoom --
#	View, Zoom and the command view_zoom: shows the map at zoom n. The
#	canvas takes the new size, the enlarged photos of the old zoom go,
#	the month shown is enlarged at once and the others in the event
#	loop, and the items over the map are placed anew. Raises an error
#	for a zoom other than 1 to 4.
#
# Arguments:
#	n -		the zoom, 1 to 4.

proc view_zoom {n} {
    global zoom map
    variable ::viewer::zoom::shown
    set n [zoom_value $n]
    set zoom $n
    if {$n == $shown} {
	return
    }
    set shown $n
    lassign [zoom_size] w h
    $map configure -width $w -height $h
    zoom_refresh
    zoom_place
}

# zoom_step --
#	Steps the zoom in or out by one, within 1 to 4.
#
# Arguments:
#	delta -		1 to zoom in, -1 to zoom out.

proc zoom_step {delta} {
    global zoom
    set n [expr {$zoom + $delta}]
    if {$n >= 1 && $n <= 4} {
	view_zoom $n
    }
}

# zoom_refresh --
#	Makes every month's image anew at the zoom, after a load or a change
#	of zoom: the enlarged photos there are deleted first, the items that
#	show an image show the maps meanwhile; the month shown (the active
#	row) gets its image at once and the others one per turn of the
#	event loop.
#
# Arguments:
#	None.

proc zoom_refresh {} {
    global zoom label_list tag map image_list count
    variable ::viewer::zoom::photo
    variable ::viewer::zoom::pending
    after cancel $pending
    set pending ""
    foreach month $label_list {
	set source [month_source $month]
	if {[info exists tag($month)] && $source ne ""
		&& [$map itemcget $tag($month) -image] ne ""} {
	    $map itemconfigure $tag($month) -image $source
	}
    }
    foreach month [array names photo] {
	image delete $photo($month)
    }
    array unset photo
    if {$count == 0} {
	return
    }
    zoom_month [$image_list get active]
    set pending [after idle zoom_next]
}

# zoom_next --
#	Gives the first month whose item lacks its image for the zoom that
#	image, and asks for the next turn of the event loop to go on.
#
# Arguments:
#	None.

proc zoom_next {} {
    global label_list
    variable ::viewer::zoom::pending
    set pending ""
    foreach month $label_list {
	if {[zoom_due $month]} {
	    zoom_month $month
	    set pending [after 1 zoom_next]
	    return
	}
    }
}

# zoom_due --
#	Returns 1 when a month's image item lacks the image it shows at the
#	zoom: at zoom 1 any (the item of a month just loaded), above it the
#	enlarged photo; else 0, and 0 for a month not loaded.
#
# Arguments:
#	month -		the month, an element of label_list.

proc zoom_due {month} {
    global zoom map tag
    variable ::viewer::zoom::photo
    if {![info exists tag($month)] || [month_source $month] eq ""} {
	return 0
    }
    if {$zoom == 1} {
	return [expr {[$map itemcget $tag($month) -image] eq ""}]
    }
    return [expr {![info exists photo($month)]}]
}

# zoom_month --
#	Gives a month's image item the image it shows at the zoom, unless it
#	has it already: at zoom 1 the month's map, above it an enlarged
#	photo made of the map.
#
# Arguments:
#	month -		the month, an element of label_list.

proc zoom_month {month} {
    global zoom map tag
    variable ::viewer::zoom::photo
    if {![zoom_due $month]} {
	return
    }
    set source [month_source $month]
    if {$zoom == 1} {
	$map itemconfigure $tag($month) -image $source
	return
    }
    set p [image create photo]
    $p copy $source -zoom $zoom
    set photo($month) $p
    $map itemconfigure $tag($month) -image $p
}

# zoom_place --
#	Places the items over the map for the zoom: the graticule and its
#	labels, the pins' marks and the marker.
#
# Arguments:
#	None.

proc zoom_place {} {
    global map zoom mark_x mark_y marker show_marker
    grid_place
    draw_pin_marks
    if {$show_marker} {
	$map coords $marker {*}[zoom_box $zoom $mark_x $mark_y 3]
    }
}

# zoom_release --
#	Gives up the enlarged photos of every month but one, their items
#	showing the maps meanwhile, and has them made again in the event
#	loop: room for an export's frames of the map's size.
#
# Arguments:
#	keep -		the month whose enlarged photo stays.

proc zoom_release {keep} {
    global map tag
    variable ::viewer::zoom::photo
    variable ::viewer::zoom::pending
    foreach month [array names photo] {
	if {$month ne $keep} {
	    $map itemconfigure $tag($month) -image [month_source $month]
	    image delete $photo($month)
	    unset photo($month)
	}
    }
    if {[array size photo] > 0 && $pending eq ""} {
	set pending [after idle zoom_next]
    }
}
