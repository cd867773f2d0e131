# readout.tcl --
#
#	The location readout: the position of a map pixel, the twelve
#	values decoded at the mark with the label, the value list and the
#	marker that show them, the nudge keys, the hover line under the map,
#	and the pinned pixels compared on the plot. The position of a pixel
#	is computed in one place, map_place; the label, the hover line, the
#	pins' key and the exports all write it from there.
#
#	Procedures that need no Tk (the model):
#	    map_place code x y		the position of a pixel of a region
#	    geo_of x y			its longitude and latitude texts
#	    location_line place		the label's location line
#	    place_text place		a position as "27.0°N, 41.6°W"
#	    value_text value		a decoded value as the value list
#					shows it
#	    nudge_target x y direction	where a nudge moves the mark
#	    pin_hit pins x y		the pin whose mark holds a pixel
#	Procedures of the views:
#	    map_position x y		reads out a pixel: the mark
#	    nudge direction		moves the mark with the keys
#	    readout_done		whether the mark has been read out
#	    readout_prompt		the label before any readout
#	    reset_readout		forgets the readout and the pins
#	    map_hover x y ?month?	the hover line for a pixel
#	    hover_places x y		keeps a pixel's place texts for it
#	    hover_refresh month		the hover line for a new month, made anew
#	    hover_clear			clears the hover line
#	    map_pin x y			pins or unpins a pixel
#	    draw_pin_marks		the pins' marks on the map
#
#	State: the globals mark_x, mark_y, sst, marker and show_marker, and
#	reads zoom (see marlume.tcl), and the namespace ::viewer::readout:
#	    text	the text of the label above the month list: the
#			dataset name and the location line
#	    hover	the hover line under the map
#	    hover_pixel	the pixel "x y" it describes, empty off the map
#	    pins	the pinned pixels, up to five "x y" pairs in the order
#			pinned
#	    pin_values	per pin: its twelve values, in month order
#	    colours	the pins' colours, in the order of pins
#	    hover_at	the pixel, month and region of the hover line shown,
#			"x y month region", or "" with none
#	    hover_state	the state of its value then (see hover_state), or ""
#			when not taken: a motion that changes neither
#			leaves the line as it is
#	    places	the region that lat_part and lon_part belong to
#	    lat_part	per map row: the latitude half of place_text
#	    lon_part	per map column: the longitude half of place_text
#
#	The label shows text through -textvariable: on X11 every "configure
#	-text" also resets the label window's background, an X request per
#	readout that stalls the readout whenever the server lags.

set mark_x 0
set mark_y 0
set show_marker 0

namespace eval ::viewer::readout {
    variable text ""
    variable hover ""
    variable hover_pixel ""
    variable pins {}
    variable pin_values {}
    variable colours {red3 blue2 green4 DarkOrange2 magenta3}
    variable hover_at ""
    variable hover_state ""
    variable places ""
    variable lat_part
    variable lon_part
    array set lat_part {}
    array set lon_part {}
}

# map_place --
#	Returns the position of a map pixel as a dictionary of one-decimal
#	texts and hemisphere letters:
#	    lat		latitude, north positive ("-15.4")
#	    ns		N when lat is above 0, else S
#	    map_lon	longitude as the map counts it: east from 0, growing
#			past 360 on maps that cross the prime meridian
#	    lon		longitude east of Greenwich, negative in the west:
#			map_lon up to 180 (east), map_lon - 360 from there
#			to 360 (west), map_lon - 360 beyond 360 (east again)
#	    ew		W when map_lon lies above 180 and at most 360, else E
#	The hemispheres are told from the texts, the values already rounded
#	to a tenth: a longitude that reads 180.0 is east.
#
# Arguments:
#	code -		the region code.
#	x, y -		the pixel, from the top-left pixel 0, 0 of the map.

proc map_place {code x y} {
    global origin
    variable ::viewer::tables::pixel_size
    lassign $origin($code) lat0 lon0
    set lat [format %.1f [expr {$lat0 - $y * $pixel_size}]]
    set map_lon [format %.1f [expr {$lon0 + $x * $pixel_size}]]
    set lon $map_lon
    if {$map_lon > 180} {
	set lon [format %.1f [expr {$map_lon - 360}]]
    }
    return [dict create lat $lat ns [expr {$lat > 0 ? "N" : "S"}] \
	    map_lon $map_lon lon $lon \
	    ew [expr {$map_lon > 180 && $map_lon <= 360 ? "W" : "E"}]]
}

# geo_of --
#	Returns the position texts of a map pixel of the current region:
#	the longitude as the map counts it in six characters, then the
#	latitude in five, each with one decimal.
#
# Arguments:
#	x, y -		the pixel.

proc geo_of {x y} {
    global region
    set place [map_place $region $x $y]
    return [list [format %6s [dict get $place map_lon]] \
	    [format %5s [dict get $place lat]]]
}

# location_line --
#	Returns the label's location line for a position: "Location: ", the
#	latitude in five characters with its letter (its minus sign dropped:
#	"-22.2°S" would read as the northern 22.2 degrees),
#	a comma, and the longitude with its letter: in the west the degrees
#	from the prime meridian, in the east up to 180 the longitude in six
#	characters, beyond 360 the degrees from the prime meridian again.
#
# Arguments:
#	place -		a position, as map_place gives it.

proc location_line {place} {
    dict with place {}
    if {$ew eq "E" && $map_lon <= 360} {
	set lon [format %6s $lon]
    } else {
	set lon [string trimleft $lon -]
    }
    set lat [string trimleft $lat -]
    return "Location: [format %5s $lat]\u00B0$ns, $lon\u00B0$ew"
}

# place_text --
#	Returns a position as the hover line and the pins' key write it:
#	"27.0°N, 41.6°W", the degrees without sign or padding.
#
# Arguments:
#	place -		a position, as map_place gives it.

proc place_text {place} {
    dict with place {}
    set lat [string trimleft $lat -]
    set lon [string trimleft $lon -]
    return "$lat\u00b0$ns, $lon\u00b0$ew"
}

# value_text --
#	Returns a decoded value as the value list shows it: "--" for land
#	and missing data, else the temperature by the number display rule.
#
# Arguments:
#	value -		a temperature, LAND_CODE or MISSING_CODE.

proc value_text {value} {
    global LAND_CODE MISSING_CODE
    if {$value == $LAND_CODE || $value == $MISSING_CODE} {
	return --
    }
    return [number_text $value]
}

# nudge_target --
#	Returns the pixel a nudge moves the mark to, as "x y", or the empty
#	string when the nudge does nothing. A coordinate moves one pixel in
#	its direction when it stays within the map; a straight move that
#	cannot be made does nothing, a diagonal keeps each coordinate that
#	cannot move and always gives a pixel; an unknown direction does
#	nothing.
#
# Arguments:
#	x, y -		the mark.
#	direction -	up, down, left, right, upleft, upright, downleft or
#			downright.
#	width, height -	the map's size in pixels.

proc nudge_target {x y direction width height} {
    switch -- $direction {
	up	{ set dx 0;  set dy -1 }
	down	{ set dx 0;  set dy 1 }
	left	{ set dx -1; set dy 0 }
	right	{ set dx 1;  set dy 0 }
	upleft	{ set dx -1; set dy -1 }
	upright	{ set dx 1;  set dy -1 }
	downleft  { set dx -1; set dy 1 }
	downright { set dx 1;  set dy 1 }
	default { return "" }
    }
    set nx [expr {$x + $dx}]
    set ny [expr {$y + $dy}]
    set x_ok [expr {$nx >= 0 && $nx < $width}]
    set y_ok [expr {$ny >= 0 && $ny < $height}]
    if {$dx != 0 && $dy != 0} {
	return [list [expr {$x_ok ? $nx : $x}] [expr {$y_ok ? $ny : $y}]]
    } elseif {$x_ok && $y_ok} {
	return [list $nx $ny]
    }
    return ""
}

# pin_hit --
#	Returns the index of the pin whose mark on the map (7 by 7 pixels)
#	holds a pixel, the nearest when marks overlap, or -1.
#
# Arguments:
#	pins -		the pinned pixels, "x y" each.
#	x, y -		the pixel.

proc pin_hit {pins x y} {
    set hit -1
    set best 4
    set i 0
    foreach pin $pins {
	lassign $pin px py
	set d [expr {max(abs($px - $x), abs($py - $y))}]
	if {$d < $best} {
	    set hit $i
	    set best $d
	}
	incr i
    }
    return $hit
}

# map_position --
#	Reads out a map pixel: sets the mark, shows the position in the
#	label, reads the pixel's value in every month (see mark_values:
#	from the values file, else decoded from the maps) into sst and the
#	value list, and the set compared into the third list, draws the
#	marker above the pins and redraws the plot's points.
#	Positions outside the image (the canvas's focus ring) read the
#	nearest edge pixel.
#
# Arguments:
#	x, y -		the map pixel (a click's point: see zoom_pixel).

proc map_position {x y} {
    global mark_x mark_y map_width map_height dataset_name region
    global value_list label_list im sst map marker show_marker zoom
    variable ::viewer::readout::text

    set x [expr {$x < 0 ? 0 : $x >= $map_width ? $map_width - 1 : $x}]
    set y [expr {$y < 0 ? 0 : $y >= $map_height ? $map_height - 1 : $y}]
    set mark_x $x
    set mark_y $y
    set text "$dataset_name\n[location_line [map_place $region $x $y]]"

    set values [mark_values $x $y]
    set rows {}
    foreach month $label_list value $values {
	set sst($month) $value
	lappend rows [list_text $value]
    }
    $value_list delete 0 end
    $value_list insert end {*}$rows
    compare_readout $x $y $values

    # The new marker is made before the old one goes: while an item still
    # uses black, Tk keeps the colour and need not ask the X server for
    # it again, a round trip that would otherwise delay every readout.
    # The pins' marks come up with it, as the marker above them.
    $map raise pin
    set old_marker [expr {[info exists marker] ? $marker : ""}]
    set marker [$map create rectangle {*}[zoom_box $zoom $x $y 3] \
	    -outline black]
    if {$old_marker ne ""} {
	$map delete $old_marker
    }
    set show_marker 1
    draw_plot_data
    pin_key_mark
}

# nudge --
#	Moves the mark one pixel in a direction and reads out the new
#	position (see nudge_target for the moves made).
#
# Arguments:
#	direction -	up, down, left, right, upleft, upright, downleft or
#			downright.

proc nudge {direction} {
    global mark_x mark_y map_width map_height
    set target [nudge_target $mark_x $mark_y $direction $map_width $map_height]
    if {$target ne ""} {
	map_position {*}$target
    }
}

# readout_done --
#	Returns 1 when the mark of the region shown has been read out, else
#	0.
#
# Arguments:
#	None.

proc readout_done {} {
    global sst label_list
    return [info exists sst([lindex $label_list 0])]
}

# readout_prompt --
#	Shows the label as it reads before any readout: the dataset name
#	and "Pick a location on the map".
#
# Arguments:
#	None.

proc readout_prompt {} {
    global dataset_name
    variable ::viewer::readout::text
    set text "$dataset_name\nPick a location on the map"
}

# reset_readout --
#	Forgets the readout of the region shown: the label asks for a
#	location again, the value list shows "--", the marker, the plot's
#	points, the pins and the hover text go.
#
# Arguments:
#	None.

proc reset_readout {} {
    global value_list map marker show_marker plot sst symbol segment
    global label_list
    variable ::viewer::readout::pins
    variable ::viewer::readout::pin_values

    readout_prompt
    $value_list delete 0 end
    foreach month $label_list {
	$value_list insert end --
    }
    if {[info exists marker]} {
	$map delete $marker
	unset marker
    }
    set show_marker 0
    foreach month $label_list {
	foreach item {symbol segment} {
	    if {[info exists ${item}($month)]} {
		$plot delete [set ${item}($month)]
	    }
	}
    }
    array unset sst
    set pins {}
    set pin_values {}
    draw_pin_marks
    draw_pins
    hover_clear
}

# map_hover --
#	Shows in the hover line the position of a map pixel and the value
#	of a month there; clears it off the image. The mark, the marker and
#	the lists stay as they are. The position comes from place_text,
#	kept per row and per column (the latitude depends on the row alone,
#	the longitude on the column). The pointer moves over the map in
#	steps of a screen pixel, so at a zoom most motions stay in the map
#	pixel of the line shown: the first of them takes the state of the
#	value with the line, the others find it unchanged and do nothing.
#	The label is set only when its text changes.
#
# Arguments:
#	x, y -		the map pixel (a click's point: see zoom_pixel).
#	month -		the month, by default the month of the month list's
#			active row, the month shown.

proc map_hover {x y {month ""}} {
    global region count map_width map_height image_list
    # One lookup of the namespace for the seven: this runs at every
    # motion of the pointer.
    namespace upvar ::viewer::readout hover hover hover_pixel hover_pixel \
	    hover_at hover_at hover_state hover_state places places \
	    lat_part lat_part lon_part lon_part
    if {$count == 0 || $x < 0 || $y < 0 || $x >= $map_width
	    || $y >= $map_height} {
	hover_clear
	return
    }
    if {$month eq ""} {
	set month [$image_list get active]
    }
    set at "$x $y $month $region"
    set state ""
    if {$at eq $hover_at} {
	set state [hover_state $month]
	if {$state eq $hover_state} {
	    return
	}
    }
    set value [hover_value $x $y $month]
    if {$places ne $region || ![info exists lat_part($y)]
	    || ![info exists lon_part($x)]} {
	hover_places $x $y
    }
    set text "$lat_part($y), $lon_part($x)   $month  $value"
    if {$text ne $hover} {
	set hover $text
    }
    set hover_pixel [list $x $y]
    set hover_at $at
    set hover_state $state
}

# hover_places --
#	Keeps the two halves of place_text of a pixel of the region shown:
#	its latitude for its row and its longitude for its column. Those
#	kept for another region are forgotten first.
#
# Arguments:
#	x, y -		the pixel.

proc hover_places {x y} {
    global region
    variable ::viewer::readout::places
    variable ::viewer::readout::lat_part
    variable ::viewer::readout::lon_part
    if {$places ne $region} {
	array unset lat_part
	array unset lon_part
	set places $region
    }
    set text [place_text [map_place $region $x $y]]
    set comma [string first ", " $text]
    set lat_part($y) [string range $text 0 [expr {$comma - 1}]]
    set lon_part($x) [string range $text [expr {$comma + 2}] end]
}

# hover_refresh --
#	Shows the hover line again for the month now shown, while the
#	pointer is over the map, made anew even when its pixel and month
#	are those of the line shown (the value may have changed).
#
# Arguments:
#	month -		the month shown.

proc hover_refresh {month} {
    variable ::viewer::readout::hover_pixel
    variable ::viewer::readout::hover_at
    if {$hover_pixel ne ""} {
	set hover_at ""
	map_hover {*}$hover_pixel $month
    }
}

# hover_clear --
#	Clears the hover line: the pointer has left the map. The label is
#	left alone when the line is already empty.
#
# Arguments:
#	None.

proc hover_clear {} {
    variable ::viewer::readout::hover
    variable ::viewer::readout::hover_pixel
    variable ::viewer::readout::hover_at
    if {$hover ne ""} {
	set hover ""
    }
    set hover_pixel ""
    set hover_at ""
}

# map_pin --
#	Pins a map pixel for the plot, decoding its twelve values once, or
#	unpins the pin whose mark on the map holds it. Up to five pixels are
#	pinned; a sixth is refused with a bell. The pins' marks and their
#	cycles on the plot are redrawn; the readout stays as it is.
#
# Arguments:
#	x, y -		the map pixel (a click's point: see zoom_pixel).

proc map_pin {x y} {
    global map_width map_height count label_list im
    variable ::viewer::readout::pins
    variable ::viewer::readout::pin_values
    if {$count == 0} {
	return
    }
    set x [expr {$x < 0 ? 0 : $x >= $map_width ? $map_width - 1 : $x}]
    set y [expr {$y < 0 ? 0 : $y >= $map_height ? $map_height - 1 : $y}]
    set hit [pin_hit $pins $x $y]
    if {$hit >= 0} {
	set pins [lreplace $pins $hit $hit]
	set pin_values [lreplace $pin_values $hit $hit]
    } elseif {[llength $pins] >= 5} {
	bell
	return
    } else {
	lappend pins [list $x $y]
	lappend pin_values [mark_values $x $y]
    }
    draw_pin_marks
    draw_pins
}

# draw_pin_marks --
#	Draws each pin's mark on the map, a rectangle in the pin's colour,
#	under the marker.
#
# Arguments:
#	None.

proc draw_pin_marks {} {
    global map show_marker marker zoom
    variable ::viewer::readout::pins
    variable ::viewer::readout::colours
    $map delete pin
    foreach pin $pins colour [lrange $colours 0 [llength $pins]-1] {
	lassign $pin x y
	$map create rectangle {*}[zoom_box $zoom $x $y 3] \
		-outline $colour -tags pin
    }
    if {$show_marker} {
	$map raise $marker
    }
}
