# marlume.tcl --
#
#	The sea-surface temperature viewer. The user picks one of nine ocean
#	regions; the twelve monthly maps of that region are loaded into photo
#	images stacked on the map canvas. A click on the map (or the arrow
#	keys) reads the pixel's colour in every month back into temperatures,
#	shows the position, lists the values beside the months and plots the
#	seasonal cycle. The months can be stepped or cycled, a 10-degree
#	graticule laid over the map, and a legend, the documentation and an
#	About box opened from the Help menu.
#
#	All state lives in global variables; every procedure names the
#	globals it uses. The globals, and what each holds:
#
#	MISSING_CODE	value decoded from a colour in no table (252)
#	LAND_CODE	value decoded from a land colour (255)
#	map_width	width of the map canvas and of every map, in pixels
#	map_height	height of the same, in pixels
#	pixel_size	degrees per map pixel, in latitude and longitude
#	region		code of the current region; the dialog's radio variable
#	region_table	the regions: code, dataset name, label, origin
#	region_codes	the region codes in the dialog's order
#	dsn		per region code: its dataset name (two lines)
#	region_label	per region code: its label in the dialog
#	origin		per region code: {latitude longitude} of pixel 0,0
#	dataset_name	the dataset name of the loaded region
#	done		set to 1 by the region dialog to end its wait
#	temperature	per scale row 0 to 191: {red green blue}, as 0xHH
#	land_colours	the two land colours, as temperature has them
#	color_value	per colour "r g b" in decimal: temperature or LAND_CODE
#	month_label	the month names, January first
#	label_list	the months of the loaded set, in order
#	count		number of maps loaded so far; 12 after a full load
#	filename	per month: the file name of its map
#	im		per month: its photo image
#	tag		per month: its image item on the map canvas
#	sst		per month: the value decoded at the mark
#	symbol		per month: its point item on the plot
#	segment		per month: the plot line item that ends at its point
#	mark_x, mark_y	the map pixel last read out
#	marker		the marker rectangle item on the map canvas
#	show_marker	1 once the marker exists
#	gridline	per index: a graticule line item on the map canvas
#	gridline_count	number of graticule lines; 0 until first drawn
#	show_grid	1 while the graticule is shown
#	ok		1 while the animation runs; set to 0 to stop it
#	axis_tags	the plot's axis, tick and tick label items
#	upa		plot: pixels per month (x = upa * month index + upb)
#	upb		plot: x of month 0
#	upc		plot: pixels per degree (y = upc * Celsius + upd; < 0)
#	upd		plot: y of 0 degrees Celsius
#	image_text	the label's text: dataset name and location line
#	map		path of the map canvas
#	plot		path of the plot canvas
#	image_label	path of the label above the month list
#	image_list	path of the month list
#	value_list	path of the value list
#	default_background  background of the frame .w, given to the lists
#	legend_file	file name of the legend image
#	metadata_file	file name of the documentation text
#	help_dirs	directories the help files are looked for in, in order

package require Tk

# ----------------------------------------------------------------------
# Constants and tables
# ----------------------------------------------------------------------

# marlume-maps draws the maps with the same regions, pixel size, colour
# scale and land colours (maps/maps.h, maps/scale.cc); tables_test runs
# this section and fails when the two disagree.

set MISSING_CODE 252
set LAND_CODE 255
set map_width 512
set map_height 512

# Size of one map pixel in degrees, in latitude and longitude alike. The
# literal is used as written wherever positions are computed, not as
# 90/512 = 0.17578125: marlume-maps samples each pixel at the position
# this literal gives, so the readout names the place whose temperature
# the pixel holds, and the positions shown stay the ones the viewer has
# always shown.
set pixel_size 0.1757812

set region na

# The regions in the order of the region dialog: code, dataset name,
# radio-button label, latitude and longitude of the top-left pixel.
set region_table {
    na  "North Atlantic Ocean\nSea-Surface Temperature"
	"North Atlantic Ocean"		72.509765625 261.826171875
    nae "Eastern North Atlantic\nSea-Surface Temperature"
	"Eastern North Atlantic Ocean"	72.509765625 313.505859375
    sa  "South Atlantic Ocean\nSea-Surface Temperature"
	"South Atlantic Ocean"		23.291015625 290.654296875
    ag  "Agulhas Region\nSea-Surface Temperature"
	"Agulhas Region"		23.291015625 335.654296875
    io  "Indian Ocean\nSea-Surface Temperature"
	"Indian Ocean"			30.322265625 31.904296875
    nep "Northeast Pacific Ocean\nSea-Surface Temperature"
	"Northeast Pacific Ocean"	68.994140625 171.474609375
    nwp "Northwest Pacific Ocean\nSea-Surface Temperature"
	"Northwest Pacific Ocean"	68.994140625 115.224609375
    sep "Southeast Pacific Ocean\nSea-Surface Temperature"
	"Southeast Pacific Ocean"	23.291015625 201.005859375
    swp "Southwest Pacific Ocean\nSea-Surface Temperature"
	"Southwest Pacific Ocean"	23.291015625 111.005859375
}
set region_codes {}
foreach {code name label lat lon} $region_table {
    lappend region_codes $code
    set dsn($code) $name
    set region_label($code) $label
    set origin($code) [list $lat $lon]
}
unset code name label lat lon

# scale_tables --
#	Fills the colour scale and its decoding table. The scale has 192
#	rows in six ramps of 32 steps; in each ramp one component falls
#	(0xFF - 8k) or rises (0x00, then 8k - 1) while the two others stay
#	fixed, and row i stands for -2.1 + 0.2 * i degrees Celsius.
#	temperature(row) is the row's colour as upper-case hex literals;
#	color_value, keyed by a pixel's colour as photo images report it
#	("r g b" in decimal), gives the value of each scale row and each
#	land colour: the results of the row walk of sst_of_color_walk in
#	constant time, which keeps a readout of twelve months well under a
#	millisecond. Built in a procedure, whose compiled loop takes half
#	the time of the same loop at the top level of the script.

proc scale_tables {} {
    global temperature color_value land_colours LAND_CODE
    foreach colour $land_colours {
	set color_value([lmap c $colour {expr {$c}}]) $LAND_CODE
    }
    for {set row 0} {$row < 192} {incr row} {
	set k [expr {$row % 32}]
	set fall [expr {0xFF - 8 * $k}]
	set rise [expr {$k == 0 ? 0x00 : 8 * $k - 1}]
	switch -- [expr {$row / 32}] {
	    0 { set rgb [list $fall 0x00 0xFF] }
	    1 { set rgb [list 0x00 $rise 0xFF] }
	    2 { set rgb [list 0x00 0xFF $fall] }
	    3 { set rgb [list $rise 0xFF 0x00] }
	    4 { set rgb [list 0xFF $fall 0x00] }
	    5 { set rgb [list 0xFF 0x00 $rise] }
	}
	lassign $rgb r g b
	set temperature($row) [format "0x%02X 0x%02X 0x%02X" $r $g $b]
	set color_value([format "%d %d %d" $r $g $b]) \
		[expr {-2.1 + 0.2 * $row}]
    }
}

set land_colours {{0x40 0x60 0x00} {0x80 0xA0 0x00}}
scale_tables
rename scale_tables {}

# Months.
set month_label {Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec}
set label_list $month_label
set count 0

# Mark, marker and graticule.
set mark_x 0
set mark_y 0
set show_marker 0
set gridline_count 0
set show_grid 0

# Plot.
set axis_tags {}

# The region whose maps are shown; empty until the first load succeeds.
set loaded_region ""

# The hover readout under the map, the pinned pixels (up to 5 "x y"
# pairs, each drawn in the plot in its colour), and the animation's pause
# between months in milliseconds (0: none).
set hover_text ""
set hover_pixel ""
set pins {}
set pin_colours {red3 blue2 green4 DarkOrange2 magenta3}
set cycle_delay 0

# The text of the label above the month list: the dataset name and the
# location line. The label shows it through -textvariable: on X11 every
# "configure -text" also resets the label window's background, an X
# request per readout that stalls the readout whenever the server lags.
set image_text ""

# Widget paths, set here once; the main window is built under them.
set map .w.map
set plot .w.legend.plot
set image_label .w.legend.layer.label
set image_list .w.legend.layer.list
set value_list .w.legend.layer.value

# Help files and the directories they are looked for in, in this order,
# when the maps come from the working-directory search.
set legend_file legend.gif
set metadata_file metadata.met
set help_dirs {doc ../doc .}

# The set's own name and publisher, in doc/dataset.txt ("title: ...",
# "publisher: ...", "years: ..."), and the texts used without it.
set dataset_file dataset.txt
set default_title "COADS Monthly Climatology"
set default_publisher "FERRET (NOAA Pacific Marine Environmental Laboratory)"

# The largest files read, in bytes, and the largest legend image, in
# pixels a side. A 512 by 512 map is at most about 400 KB; anything far
# larger is not a map, and reading it would only cost time and memory.
set map_file_limit [expr {2 * 1024 * 1024}]
set help_file_limit [expr {16 * 1024 * 1024}]
set dataset_file_limit 65536
set legend_size_limit 4096

# The command-line options --data and --region, which the launcher sets
# (empty when not given, or when the script runs in another shell).
foreach name {option_data option_region} {
    if {![info exists $name]} {
	set $name ""
    }
}
unset name

# ----------------------------------------------------------------------
# Number display and the plot's character size
# ----------------------------------------------------------------------

# number_text --
#	Writes a floating-point value for display: at most 12 significant
#	digits, trailing zeros dropped, a decimal point kept for an integral
#	value (99.0). Every temperature of the scale and every longitude the
#	viewer shows comes out with one decimal place. (Tcl's own conversion
#	of a double gives its shortest exact form, -1.9000000000000001 for
#	scale row 1, so it is not used for display.)

proc number_text {value} {
    set text [format %.12g $value]
    if {![regexp {[.eEnN]} $text]} {
	append text .0
    }
    return $text
}

# plot_char_font --
#	Returns the font whose character width and line height size the
#	plot: the system font "fixed" where it is a fixed-pitch font, else
#	Tk's standard fixed-pitch font (under Xft "fixed" names no font and
#	falls back to a large proportional one).

proc plot_char_font {} {
    if {[font metrics fixed -fixed]} {
	return fixed
    }
    return TkFixedFont
}

# ----------------------------------------------------------------------
# Region dialog and start sequence
# ----------------------------------------------------------------------

# query_user --
#	Asks for an ocean region in the dialog .query and waits until
#	Display or Cancel is pressed or the dialog is closed. On return
#	region holds the chosen code, or the empty string after Cancel or a
#	close, and .query no longer exists. The first call after a start
#	with --region takes that region without a dialog. The heading is
#	the title in the set's dataset.txt (see dataset_path).

proc query_user {} {
    global region done region_codes region_label option_region
    global default_title

    # A region given with --region is taken once, instead of asking.
    if {$option_region ne ""} {
	set region $option_region
	set option_region ""
	set done 1
	return
    }

    toplevel .query
    # A long title from dataset.txt wraps instead of widening the dialog
    # beyond the screen.
    label .query.title -text [dataset_value title $default_title] \
	    -font {Helvetica 18 bold} -wraplength 640 -justify left
    label .query.label -text "Select an oceanic region:"
    grid .query.title -row 0 -column 0 -sticky w
    grid .query.label -row 1 -column 0 -sticky w
    set row 2
    foreach code $region_codes {
	radiobutton .query.$code -variable region -value $code \
		-text $region_label($code)
	grid .query.$code -row $row -column 0 -sticky w -padx 16
	incr row
    }
    button .query.display -text "Display" -command {set done 1}
    button .query.cancel -text "Cancel" -command {set region ""; set done 1}
    grid .query.display -row 11 -column 0 -sticky w -padx 4 -pady 4
    grid .query.cancel -row 11 -column 1 -sticky e -padx 4 -pady 4
    wm title .query "Marlume: select ocean region"
    # Where no window manager iconifies the main window, the dialog must
    # still be seen above it, once both are mapped.
    update idletasks
    raise .query

    # A close through the window manager, or the dialog destroyed in any
    # other way while it waits, counts as Cancel.
    set done 0
    wm protocol .query WM_DELETE_WINDOW query_close
    bind .query <Destroy> {if {"%W" eq ".query"} query_close}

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

# query_close --
#	Ends the region dialog as Cancel does, unless it has already ended.

proc query_close {} {
    global region done
    if {!$done} {
	set region ""
	set done 1
    }
}

# load_failed --
#	Reports a failed load in a message box and ends the program: the
#	main window and its bindings are given up first, so that nothing
#	half-loaded shows or runs behind the message.

proc load_failed {message} {
    global plot
    bind $plot <Configure> {}
    wm withdraw .
    tk_messageBox -icon error -type ok -title "Marlume: cannot load maps" \
	    -message $message
    exit 1
}

# ----------------------------------------------------------------------
# Map loading
# ----------------------------------------------------------------------

# data_places --
#	Returns the places where map sets are looked for, in order, each as
#	a list of a kind and a path: "top" for the top directory of a set
#	(maps in path/data/<code>, help files in path/doc), "work" for the
#	search relative to the working directory (path "."). The places:
#	--data DIR; the working directory; $MARLUME_DATA;
#	$XDG_DATA_HOME/marlume (~/.local/share/marlume when that is unset,
#	empty or relative); ../share/marlume from the executable's directory.

proc data_places {} {
    global option_data env
    set places {}
    if {$option_data ne ""} {
	lappend places [list top $option_data]
    }
    lappend places {work .}
    if {[info exists env(MARLUME_DATA)] && $env(MARLUME_DATA) ne ""} {
	lappend places [list top $env(MARLUME_DATA)]
    }
    if {[info exists env(XDG_DATA_HOME)]
	    && [file pathtype $env(XDG_DATA_HOME)] eq "absolute"} {
	lappend places [list top [file join $env(XDG_DATA_HOME) marlume]]
    } elseif {[info exists env(HOME)] && $env(HOME) ne ""} {
	lappend places [list top [file join $env(HOME) .local share marlume]]
    }
    set exe [executable_path]
    if {$exe ne ""} {
	lappend places [list top \
		[file normalize [file join [file dirname $exe] .. share marlume]]]
    }
    return $places
}

# executable_path --
#	Returns the real path of the running executable, symbolic links
#	resolved (so that a link in a bin directory finds the installed
#	tree), or Tcl's idea of it where the system does not tell.

proc executable_path {} {
    if {![catch {file readlink /proc/self/exe} exe] && [file exists $exe]} {
	return $exe
    }
    return [info nameofexecutable]
}

# place_map_dirs --
#	Returns the directories that place (see data_places) offers for the
#	maps of region code, in order.

proc place_map_dirs {place code} {
    lassign $place kind path
    if {$kind eq "work"} {
	return [list data/$code ../data/$code $code]
    }
    return [list [file join $path data $code]]
}

# place_doc_dirs --
#	Returns the directories that place offers for the help files and
#	dataset.txt, in order.

proc place_doc_dirs {place} {
    global help_dirs
    lassign $place kind path
    if {$kind eq "work"} {
	return $help_dirs
    }
    return [list [file join $path doc]]
}

# map_first_file --
#	Returns the file name of region code's first month, whose presence
#	tells that a directory holds the region's maps.

proc map_first_file {code} {
    global month_label
    return m_[string tolower [lindex $month_label 0]]$code.gif
}

# map_search_dirs --
#	Returns every directory in which the maps of region code are looked
#	for, in order.

proc map_search_dirs {code} {
    set dirs {}
    foreach place [data_places] {
	lappend dirs {*}[place_map_dirs $place $code]
    }
    return $dirs
}

# map_directories --
#	Returns the directories that hold the maps of region code (a
#	directory with the first month's file in it), in search order: the
#	first of them serves the maps. A directory that is a symbolic link
#	(marlume-maps switches a region to a new version by replacing its
#	link) is given as the link's target, read once, so that all twelve
#	maps come from one version even when a new one lands during the
#	load.

proc map_directories {code} {
    set first [map_first_file $code]
    set dirs {}
    foreach d [map_search_dirs $code] {
	if {[file isdirectory $d] && [file exists [file join $d $first]]} {
	    if {[file type $d] eq "link"
		    && ![catch {file readlink $d} target]} {
		set d [file join [file dirname $d] $target]
	    }
	    lappend dirs $d
	}
    }
    return $dirs
}

# region_place --
#	Returns the place (see data_places) whose directories serve the
#	maps of region code, or the empty string when none holds them.

proc region_place {code} {
    set first [map_first_file $code]
    foreach place [data_places] {
	foreach d [place_map_dirs $place $code] {
	    if {[file isdirectory $d] && [file exists [file join $d $first]]} {
		return $place
	    }
	}
    }
    return ""
}

# load_error --
#	Returns the message of a failed load: the region, the file and what
#	was wrong with it, and every directory searched, in order.

proc load_error {code file problem} {
    global region_label
    set dirs [map_search_dirs $code]
    return "The maps of the region $code ($region_label($code)) could not\
	    be loaded.\n\n$file $problem.\n\nThe maps are taken from the first\
	    of these directories that holds [map_first_file $code] (relative\
	    ones from [pwd]):\n    [join $dirs "\n    "]"
}

# file_problem --
#	Tells what keeps path from being read as a file of at most limit
#	bytes (what names the kind of file, for the message): missing, not
#	a regular file once symbolic links are followed (a FIFO or a
#	device would block or never end), unreadable or too large. Nothing
#	is opened. Returns the empty string when nothing does, else the
#	reason ("is a FIFO, not a regular file").

proc file_problem {path limit what} {
    if {[catch {file stat $path st} message options]} {
	if {[lindex [dict get $options -errorcode] 1] eq "ENOENT"} {
	    return "does not exist"
	}
	return "cannot be read: [lindex [split $message :] end]"
    }
    set kinds {
	directory "a directory" fifo "a FIFO" characterSpecial
	"a character device" blockSpecial "a block device" socket "a socket"
    }
    set type $st(type)
    if {$type ne "file"} {
	set kind [expr {[dict exists $kinds $type] ? [dict get $kinds $type]
		: "a $type"}]
	return "is $kind, not a regular file"
    }
    if {![file readable $path]} {
	return "cannot be read"
    }
    if {$st(size) > $limit} {
	return "is $st(size) bytes, more than the [size_text $limit] allowed\
		for $what"
    }
    return ""
}

# size_text --
#	Writes a byte count for messages: in MiB or KiB when it is a whole
#	number of them.

proc size_text {bytes} {
    if {$bytes % 1048576 == 0} {
	return "[expr {$bytes / 1048576}] MiB"
    } elseif {$bytes % 1024 == 0} {
	return "[expr {$bytes / 1024}] KiB"
    }
    return "$bytes bytes"
}

# read_limited --
#	Reads the file path, which file_problem has passed, as bytes (no
#	encoding given) or as text in encoding (the empty string for the
#	system's), at most limit bytes or characters of it. The file is
#	opened without blocking, so that one replaced by a FIFO meanwhile
#	cannot stall the program; what it gives is then refused as too
#	long or as damaged by the caller. Returns the content; raises an
#	error with the reason ("cannot be read: ...", "is more than ...").

proc read_limited {path limit what {encoding binary}} {
    if {[catch {open $path {RDONLY NONBLOCK}} f]} {
	error "cannot be read: [lindex [split $f :] end]"
    }
    try {
	fconfigure $f -blocking 0
	if {$encoding eq "binary"} {
	    fconfigure $f -translation binary
	} elseif {$encoding ne ""} {
	    fconfigure $f -encoding $encoding
	}
	set content [read $f [expr {$limit + 1}]]
    } on error message {
	error "cannot be read: [lindex [split $message :] end]"
    } finally {
	close $f
    }
    if {[string length $content] > $limit} {
	error "is more than the [size_text $limit] allowed for $what"
    }
    return $content
}

# gif_screen --
#	Returns the width and height of the screen that the GIF image in
#	data (bytes) declares; raises an error when data is not a GIF.

proc gif_screen {data} {
    if {[string length $data] < 13 || ![binary scan $data a6susu signature width height]
	    || ($signature ne "GIF87a" && $signature ne "GIF89a")} {
	error "is not a GIF image"
    }
    return [list $width $height]
}

# gif_layout --
#	Walks the GIF image in data (bytes) through its header, screen
#	descriptor, colour tables, extensions and image descriptors, and
#	the sub-blocks of each, up to the trailer. Returns the screen's
#	width and height and the list of frames, each {left top width
#	height}. Raises an error with the reason when the data is not a
#	GIF, is truncated, or is damaged (a frame outside the screen, a bad
#	code size, a byte that starts no block). Nothing is decoded, so a
#	header that declares a huge image costs nothing.

proc gif_layout {data} {
    lassign [gif_screen $data] width height
    set n [string length $data]
    binary scan $data @10cu flags
    set pos 13
    if {$flags & 0x80} {
	incr pos [expr {3 << (($flags & 7) + 1)}]
    }
    set frames {}
    while 1 {
	if {$pos >= $n} {
	    error "is truncated: its $n bytes end before the GIF trailer"
	}
	binary scan $data @${pos}cu introducer
	incr pos
	if {$introducer == 0x3B} {
	    break
	} elseif {$introducer == 0x21} {
	    # Extension: a label, then sub-blocks.
	    set pos [gif_skip_blocks $data [expr {$pos + 1}]]
	} elseif {$introducer == 0x2C} {
	    if {$pos + 9 > $n} {
		error "is truncated: its $n bytes end in an image descriptor"
	    }
	    binary scan $data @${pos}susususucu left top w h iflags
	    incr pos 9
	    set frame [llength $frames]
	    if {$w == 0 || $h == 0 || $left + $w > $width
		    || $top + $h > $height} {
		error "is damaged: frame $frame ($w by $h pixels at\
			$left,$top) does not lie within its $width by $height\
			screen"
	    }
	    if {$iflags & 0x80} {
		incr pos [expr {3 << (($iflags & 7) + 1)}]
	    }
	    if {$pos >= $n} {
		error "is truncated: its $n bytes end before the image data"
	    }
	    binary scan $data @${pos}cu codesize
	    if {$codesize < 1 || $codesize > 11} {
		error "is damaged: frame $frame has a code size of $codesize"
	    }
	    set pos [gif_skip_blocks $data [expr {$pos + 1}]]
	    lappend frames [list $left $top $w $h]
	} else {
	    error "is damaged: byte [expr {$pos - 1}] ($introducer) starts\
		    no GIF block"
	}
    }
    if {![llength $frames]} {
	error "is damaged: it holds no image"
    }
    return [list $width $height $frames]
}

# gif_skip_blocks --
#	Returns the position after the sub-blocks that start at pos in the
#	GIF data (sizes, each followed by that many bytes, up to a size of
#	0). Raises the truncation error when the data ends first.

proc gif_skip_blocks {data pos} {
    set n [string length $data]
    while {$pos < $n} {
	binary scan $data @${pos}cu size
	incr pos [expr {$size + 1}]
	if {$size == 0} {
	    return $pos
	}
    }
    error "is truncated: its $n bytes end inside a block of data"
}

# gif_photo --
#	Makes a photo image from checked GIF data and returns its name; the
#	data is not kept with the image.

proc gif_photo {data} {
    set photo [image create photo -format gif -data $data]
    $photo configure -data {}
    return $photo
}

# load_photo --
#	Reads the map image path into a new photo image and returns its
#	name. Raises an error naming what is wrong when the file is missing,
#	not a regular file, unreadable, larger than map_file_limit, not a
#	GIF image, not map_width by map_height pixels, not one frame that
#	fills the image, truncated or damaged. The file is read once, and
#	checked whole before Tk decodes the same bytes.

proc load_photo {code path} {
    global map_file_limit
    set problem [file_problem $path $map_file_limit "a map"]
    if {$problem eq ""
	    && [catch {read_limited $path $map_file_limit "a map"} data]} {
	set problem $data
    }
    if {$problem eq ""} {
	set problem [map_problem $data]
    }
    if {$problem eq "" && [catch {gif_photo $data} photo]} {
	set problem "is not a GIF image"
    }
    if {$problem ne ""} {
	error [load_error $code "The file $path" $problem]
    }
    return $photo
}

# map_problem --
#	Checks the bytes of a map image: a GIF of map_width by map_height
#	pixels, sound to its trailer, with one frame that fills it. Returns
#	the empty string, or what is wrong with it.

proc map_problem {data} {
    global map_width map_height
    if {[catch {gif_screen $data} screen]} {
	return $screen
    }
    lassign $screen w h
    if {$w != $map_width || $h != $map_height} {
	return "is $w by $h pixels, not $map_width by $map_height"
    }
    if {[catch {gif_layout $data} layout]} {
	return $layout
    }
    set frames [lindex $layout 2]
    if {[llength $frames] != 1} {
	return "holds [llength $frames] frames, not one"
    }
    lassign [lindex $frames 0] left top fw fh
    if {$fw != $w || $fh != $h} {
	return "has a frame of $fw by $fh pixels at $left,$top, smaller than\
		its $w by $h screen"
    }
    return ""
}

# load_region --
#	Loads the twelve monthly maps of region code, stacks them on the map
#	canvas with January on top, fills the month list and draws the plot
#	axes. The first load builds the display month by month and, when a
#	map cannot be loaded, raises an error with the months before the
#	failing one loaded and counted. A later load (a region switch) reads
#	all twelve maps into new photo images first and only then replaces
#	the region shown; when a map cannot be loaded the new images are
#	freed, the region shown stays as it was and the error is raised.

proc load_region {code} {
    global map map_width map_height region dataset_name dsn image_text
    global image_list label_list month_label filename im tag count
    global mark_x mark_y loaded_region

    stop_cycling
    set map_width 512
    set map_height 512
    $map configure -width $map_width -height $map_height
    set switching [expr {$loaded_region ne ""}]
    if {$switching} {
	set name $dsn($code)
    } else {
	set region $code
	set dataset_name $dsn($code)
	set image_text "$dataset_name\nPick a location on the map"
    }

    set dir ""
    foreach d [map_directories $code] {
	if {[file isdirectory $d]} {
	    set dir $d
	    break
	}
    }
    set first m_[string tolower [lindex $month_label 0]]$code.gif
    if {$dir eq ""} {
	error [load_error $code "No directory holds the maps; the first,\
		$first," "was not found"]
    }

    if {!$switching} {
	set label_list $month_label
	$image_list delete 0 end
    }
    set photos {}
    set i 0
    try {
	foreach month $month_label {
	    set file m_[string tolower $month]$code.gif
	    if {!$switching} {
		$image_list insert end $month
		set filename($month) $file
	    }
	    lappend photos [load_photo $code $dir/$file]
	    if {!$switching} {
		set im($month) [lindex $photos end]
		set tag($month) [$map create image 0 0 -anchor nw \
			-image $im($month)]
	    }
	    update idletasks
	    incr i
	    if {!$switching} {
		set count $i
	    }
	}
    } on error {message options} {
	if {$switching} {
	    image delete {*}$photos
	}
	return -options $options $message
    }

    if {$switching} {
	replace_region $code $name $photos
    }
    show_map [lindex $label_list 0]
    draw_plot_axes
    $image_list selection clear 0 end
    $image_list selection set 0
    $image_list activate 0
    set mark_x 0
    set mark_y 0
    set loaded_region $code
}

# replace_region --
#	Puts the loaded photo images of region code (dataset name name) in
#	place of the region shown: the old image items and photos are
#	deleted, the month list refilled, the readout, the pins and the plot
#	points reset, and a graticule shown is drawn again for the new
#	origin (a hidden one is dropped, to be drawn when next shown).
#
# Arguments:
#	code	the new region's code.
#	name	its dataset name.
#	photos	its twelve photo images, January first.

proc replace_region {code name photos} {
    global map region dataset_name image_list label_list
    global month_label filename im tag count
    global gridline gridline_count show_grid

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
    set shown $show_grid
    for {set i 0} {$i < $gridline_count} {incr i} {
	$map delete $gridline($i)
    }
    array unset gridline
    set gridline_count 0
    set show_grid 0
    .mbar.view.menu entryconfigure 5 -label "Show Grid"
    if {$shown} {
	view_grid
    }
}

# reset_readout --
#	Forgets the readout of the region shown: the label asks for a
#	location again, the value list shows "--", the marker, the plot's
#	points, the pins and the hover text go.

proc reset_readout {} {
    global dataset_name image_text value_list map marker show_marker
    global plot sst symbol segment label_list pins

    set image_text "$dataset_name\nPick a location on the map"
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
    $plot delete pin
    $map delete pin
    hover_clear
}

# file_region --
#	Asks for a region again and shows it in the running window. Cancel
#	keeps the region shown; a region whose maps cannot be loaded is
#	reported in a message box and the region shown stays.

proc file_region {} {
    global region loaded_region
    stop_cycling
    if {[winfo exists .query]} {
	raise .query
	return
    }
    set shown $loaded_region
    query_user
    set code $region
    set region $shown
    if {$code eq ""} {
	return
    }
    if {[catch {load_region $code} message]} {
	tk_messageBox -icon error -type ok -title "Marlume: cannot load maps" \
		-message $message
    }
}

# ----------------------------------------------------------------------
# Location readout
# ----------------------------------------------------------------------

# sst_of_color --
#	Decodes a pixel colour (red, green, blue, integers 0 to 255): the
#	temperature of the colour-scale row it matches, LAND_CODE for a land
#	colour, MISSING_CODE for any other colour.

proc sst_of_color {r g b} {
    global color_value MISSING_CODE
    set key "$r $g $b"
    if {[info exists color_value($key)]} {
	return $color_value($key)
    }
    # Components written other than in plain decimal (0x40, 64.0) are
    # brought to the table's form, or decoded by the row walk.
    if {[catch {format {%d %d %d} $r $g $b} key]} {
	return [sst_of_color_walk $r $g $b]
    }
    if {[info exists color_value($key)]} {
	return $color_value($key)
    }
    return $MISSING_CODE
}

# sst_of_color_walk --
#	The same decoding by comparing the colour with the land colours and
#	then with each row of the scale in turn, red first. It defines what
#	the table of sst_of_color holds.

proc sst_of_color_walk {r g b} {
    global temperature land_colours LAND_CODE MISSING_CODE
    foreach colour $land_colours {
	lassign $colour lr lg lb
	if {$r == $lr && $g == $lg && $b == $lb} {
	    return $LAND_CODE
	}
    }
    for {set row 0} {$row < 192} {incr row} {
	lassign $temperature($row) sr sg sb
	if {$r == $sr && $g == $sg && $b == $sb} {
	    return [expr {-2.1 + 0.2 * $row}]
	}
    }
    return $MISSING_CODE
}

# geo_of --
#	Returns the position texts of map pixel x, y of the current region:
#	the longitude in six characters, then the latitude in five, each
#	with one decimal.

proc geo_of {x y} {
    global origin region pixel_size
    lassign $origin($region) lat0 lon0
    set lat [expr {$lat0 - $y * $pixel_size}]
    set lon [expr {$lon0 + $x * $pixel_size}]
    return [list [format %6.1f $lon] [format %5.1f $lat]]
}

# map_position --
#	Reads out map pixel x, y: sets the mark, shows the position in the
#	label, decodes the pixel in every month into sst and the value list,
#	draws the marker and redraws the plot's points. Positions outside
#	the image (the canvas's focus ring) read the nearest edge pixel.
#	Before the plot has axes it does nothing.

proc map_position {x y} {
    global mark_x mark_y map_width map_height dataset_name
    global value_list label_list im sst map marker show_marker image_text
    global LAND_CODE MISSING_CODE upa

    # Without the plot's scale (no axes drawn yet) a readout could not
    # be completed; it changes nothing then.
    if {![info exists upa]} {
	return
    }
    set x [expr {$x < 0 ? 0 : $x >= $map_width ? $map_width - 1 : $x}]
    set y [expr {$y < 0 ? 0 : $y >= $map_height ? $map_height - 1 : $y}]
    set mark_x $x
    set mark_y $y

    lassign [geo_of $x $y] longitude latitude
    if {$longitude > 360} {
	# Past the prime meridian on maps that cross it: east again.
	set longitude [number_text [expr {$longitude - 360}]]
	set long_letter E
    } elseif {$longitude > 180} {
	set longitude [number_text [expr {360 - $longitude}]]
	set long_letter W
    } else {
	set long_letter E
    }
    set lat_letter [expr {$latitude > 0 ? "N" : "S"}]
    set image_text "$dataset_name\nLocation:\
	    $latitude\u00B0$lat_letter, $longitude\u00B0$long_letter"

    $value_list delete 0 end
    set rows {}
    foreach month $label_list {
	set value [sst_of_color {*}[$im($month) get $x $y]]
	set sst($month) $value
	if {$value == $LAND_CODE || $value == $MISSING_CODE} {
	    lappend rows --
	} else {
	    lappend rows [number_text $value]
	}
    }
    $value_list insert end {*}$rows

    # The new marker is made before the old one goes: while an item still
    # uses black, Tk keeps the colour and need not ask the X server for
    # it again, a round trip that would otherwise delay every readout.
    set old_marker [expr {[info exists marker] ? $marker : ""}]
    set marker [$map create rectangle [expr {$x - 3}] [expr {$y - 3}] \
	    [expr {$x + 3}] [expr {$y + 3}] -outline black]
    if {$old_marker ne ""} {
	$map delete $old_marker
    }
    set show_marker 1
    draw_plot_data
}

# nudge --
#	Moves the mark one pixel in direction (up, down, left, right or a
#	diagonal such as upleft) and reads out the new position. A straight
#	move that would leave the map does nothing; a diagonal moves each
#	coordinate that can move and always reads out.

proc nudge {direction} {
    global mark_x mark_y map_width map_height
    switch -- $direction {
	up	{ set dx 0;  set dy -1 }
	down	{ set dx 0;  set dy 1 }
	left	{ set dx -1; set dy 0 }
	right	{ set dx 1;  set dy 0 }
	upleft	{ set dx -1; set dy -1 }
	upright	{ set dx 1;  set dy -1 }
	downleft  { set dx -1; set dy 1 }
	downright { set dx 1;  set dy 1 }
	default { return }
    }
    set x [expr {$mark_x + $dx}]
    set y [expr {$mark_y + $dy}]
    set x_ok [expr {$x >= 0 && $x < $map_width}]
    set y_ok [expr {$y >= 0 && $y < $map_height}]
    if {$dx != 0 && $dy != 0} {
	if {!$x_ok} { set x $mark_x }
	if {!$y_ok} { set y $mark_y }
	map_position $x $y
    } elseif {$x_ok && $y_ok} {
	map_position $x $y
    }
}

# ----------------------------------------------------------------------
# Month navigation and animation
# ----------------------------------------------------------------------

# show_map --
#	Brings the map of month name to the top of the map canvas, with the
#	graticule (when shown) and the marker (when set) above it.

proc show_map {name} {
    global map tag show_grid gridline gridline_count show_marker marker
    $map raise $tag($name)
    if {$show_grid} {
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map raise $gridline($i)
	}
    }
    $map raise pin
    if {$show_marker} {
	$map raise $marker
    }
    hover_refresh $name
}

# set_current --
#	Shows the month of the active row of the month list w.

proc set_current {w} {
    show_map [$w get [$w index active]]
}

# view_row --
#	Shows the month of row of the month list and makes that row the
#	selected and active one.

proc view_row {row} {
    global image_list
    show_map [$image_list get $row]
    $image_list selection clear 0 end
    $image_list selection set $row
    $image_list activate $row
}

# view_prev --
#	Shows the month before the current one; before the first, the last.

proc view_prev {} {
    global image_list count
    set row [expr {[$image_list index active] - 1}]
    if {$row < 0} {
	set row [expr {$count - 1}]
    }
    view_row $row
}

# view_next --
#	Shows the month after the current one; after the last, the first.

proc view_next {} {
    global image_list count
    set row [expr {[$image_list index active] + 1}]
    if {$row >= $count} {
	set row 0
    }
    view_row $row
}

# view_first --
#	Shows the first month.

proc view_first {} {
    view_row 0
}

# view_last --
#	Shows the last month loaded.

proc view_last {} {
    global count
    view_row [expr {$count - 1}]
}

# stop_cycling --
#	Asks a running animation to end at its next month.

proc stop_cycling {} {
    global ok
    set ok 0
}

# cycle --
#	Shows the months in turn, from January, without end until ok is set
#	to 0. Events are served after each month; only the month images are
#	raised, so the graticule and the marker stay under them. With a
#	pace set (cycle_delay), each month stays for that many milliseconds,
#	waited for in the event loop.

proc cycle {} {
    global ok map tag label_list image_list cycle_delay
    set ok 1
    while 1 {
	set i 0
	foreach month $label_list {
	    $map raise $tag($month)
	    $image_list selection clear 0 end
	    $image_list selection set $i
	    $image_list activate $i
	    incr i
	    update
	    if {!$ok} {
		return
	    }
	    if {$cycle_delay > 0} {
		cycle_wait $cycle_delay
		if {!$ok} {
		    return
		}
	    }
	}
    }
}

# cycle_wait --
#	Serves events for ms milliseconds, or until ok is written (a stop,
#	or another Cycle), whichever comes first. The process sleeps in the
#	event loop meanwhile.
#
# Arguments:
#	ms	the pause in milliseconds.

proc cycle_wait {ms} {
    global ok
    set id [after $ms {set ::ok $::ok}]
    vwait ok
    after cancel $id
}

# ----------------------------------------------------------------------
# Seasonal plot
# ----------------------------------------------------------------------

# draw_plot_axes --
#	Draws the plot's axes, ticks and labels for the canvas's current
#	size and sets the scale upa..upd. A canvas too small for them keeps
#	the axes and scale drawn before.

proc draw_plot_axes {} {
    global plot axis_tags upa upb upc upd count label_list

    set font [plot_char_font]
    set w [font measure $font 0]
    set h [font metrics $font -linespace]
    set width [winfo width $plot]
    set height [winfo height $plot]
    if {$height < 4 * $h || $width < 21 * $w || $count < 1} {
	return
    }
    $plot delete {*}$axis_tags
    set axis_tags {}

    set p1x [expr {6 * $w}]
    set p1y [expr {$height - 2 * $h}]
    set p2x [expr {$width - 2 * $w}]
    set p2y $h
    set upa [expr {double($p2x - $p1x) / $count}]
    set upb [expr {$p1x + 0.5 * $upa}]
    set upc [expr {double($p2y - $p1y) / 32.1}]
    set upd [expr {$p1y + 2.1 * $upc}]

    lappend axis_tags [$plot create line $p1x $p2y $p1x $p1y]
    lappend axis_tags [$plot create line $p1x $p1y $p2x $p1y]

    set short [expr {$width < 48 * $w}]
    set i 0
    foreach month $label_list {
	set px [expr {$upa * $i + $upb}]
	lappend axis_tags [$plot create line $px $p1y $px [expr {$p1y + 4}]]
	set text [expr {$short ? [string index $month 0] : $month}]
	lappend axis_tags [$plot create text $px [expr {$p1y + 5}] \
		-anchor n -justify center -text $text]
	incr i
    }
    for {set i 0} {$i <= 30.0} {incr i 5} {
	set py [expr {$upc * $i + $upd}]
	lappend axis_tags [$plot create line $p1x $py [expr {$p1x - 4}] $py]
	lappend axis_tags [$plot create text [expr {$p1x - 5}] \
		[expr {$py + 2}] -anchor e -justify center -text "$i\u00b0 "]
    }
}

# draw_plot_data --
#	Redraws the points and lines of the values in sst on the current
#	scale: a point per month with a temperature, joined in calendar
#	order over the months without one. Draws nothing while no axes
#	have been drawn.

proc draw_plot_data {} {
    global plot label_list sst symbol segment upa upb upc upd
    global LAND_CODE MISSING_CODE

    if {![info exists upa]} {
	return
    }
    foreach month $label_list {
	if {[info exists symbol($month)]} {
	    $plot delete $symbol($month)
	}
	if {[info exists segment($month)]} {
	    $plot delete $segment($month)
	}
    }
    set i 0
    set previous {}
    foreach month $label_list {
	set v $sst($month)
	if {$v != $MISSING_CODE && $v != $LAND_CODE} {
	    set px [expr {$upa * $i + $upb}]
	    set py [expr {$upc * $v + $upd}]
	    set symbol($month) [$plot create rectangle [expr {$px - 2}] \
		    [expr {$py - 2}] [expr {$px + 2}] [expr {$py + 2}] \
		    -fill black]
	    if {$previous ne ""} {
		set segment($month) [$plot create line {*}$previous $px $py]
	    }
	    set previous [list $px $py]
	}
	incr i
    }
    draw_pins
}

# plot_press --
#	Shows the month nearest to horizontal position x of the plot, when
#	x falls within the month axis. Does nothing while no axes have been
#	drawn.

proc plot_press {x} {
    global upa upb count
    if {![info exists upa]} {
	return
    }
    set row [expr {round(($x - $upb) / $upa)}]
    if {$row >= 0 && $row < $count} {
	view_row $row
    }
}

# ----------------------------------------------------------------------
# Graticule
# ----------------------------------------------------------------------

# view_grid --
#	Shows or hides the 10-degree graticule over the map. The first call
#	draws the parallels (north to south) and meridians (west to east)
#	of the loaded region; later calls lower the lines under the month
#	images or raise them above the map and marker. Relabels View entry 5
#	with what the next call does.

proc view_grid {} {
    global gridline gridline_count show_grid region origin map
    global map_width map_height pixel_size

    if {$gridline_count == 0} {
	lassign $origin($region) ory orx
	set n 0
	set dlat [expr {10 * floor($ory / 10)}]
	while 1 {
	    set y [expr {int(floor(($ory - $dlat) / $pixel_size + 0.5))}]
	    if {$y >= $map_height} break
	    set gridline($n) [$map create line 0 $y $map_width $y -fill black]
	    incr n
	    set dlat [expr {$dlat - 10.0}]
	}
	set dlon [expr {10 * ceil($orx / 10)}]
	while 1 {
	    set x [expr {int(floor(($dlon - $orx) / $pixel_size + 0.5))}]
	    if {$x >= $map_width} break
	    set gridline($n) [$map create line $x 0 $x $map_height -fill black]
	    incr n
	    set dlon [expr {$dlon + 10.0}]
	}
	set gridline_count $n
	set show_grid 1
	.mbar.view.menu entryconfigure 5 -label "Hide Grid"
    } elseif {$show_grid} {
	set show_grid 0
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map lower $gridline($i)
	}
	.mbar.view.menu entryconfigure 5 -label "Show Grid"
    } else {
	set show_grid 1
	for {set i 0} {$i < $gridline_count} {incr i} {
	    $map raise $gridline($i)
	}
	.mbar.view.menu entryconfigure 5 -label "Hide Grid"
    }
}

# ----------------------------------------------------------------------
# Hover readout and pins
# ----------------------------------------------------------------------

# position_degrees --
#	Returns the latitude and longitude of map pixel x, y of the region
#	shown in signed degrees (north and east positive, the longitude
#	from -180 to 180), each with one decimal.

proc position_degrees {x y} {
    global origin loaded_region pixel_size
    lassign $origin($loaded_region) lat0 lon0
    set lat [format %.1f [expr {$lat0 - $y * $pixel_size}]]
    set lon [expr {fmod($lon0 + $x * $pixel_size, 360.0)}]
    set lon [format %.1f [expr {$lon > 180 ? $lon - 360 : $lon}]]
    return [lmap v [list $lat $lon] {expr {$v eq "-0.0" ? "0.0" : $v}}]
}

# position_text --
#	Returns the position of map pixel x, y as "27.0°N, 41.6°W".

proc position_text {x y} {
    lassign [position_degrees $x $y] lat lon
    set ns [expr {$lat < 0 ? "S" : "N"}]
    set ew [expr {$lon < 0 ? "W" : "E"}]
    return "[string trimleft $lat -]\u00b0$ns, [string trimleft $lon -]\u00b0$ew"
}

# map_hover --
#	Shows in hover_text the position of map pixel x, y and the value of
#	month there (by default the month of the month list's active row,
#	the month shown); clears it off the image. The mark, the marker and
#	the lists stay as they are.

proc map_hover {x y {month ""}} {
    global loaded_region map_width map_height image_list im hover_text
    global hover_pixel LAND_CODE MISSING_CODE
    if {$loaded_region eq "" || $x < 0 || $y < 0 || $x >= $map_width
	    || $y >= $map_height} {
	hover_clear
	return
    }
    if {$month eq ""} {
	set month [$image_list get active]
    }
    set v [sst_of_color {*}[$im($month) get $x $y]]
    if {$v == $LAND_CODE} {
	set value land
    } elseif {$v == $MISSING_CODE} {
	set value "no data"
    } else {
	set value "[number_text $v] \u00b0C"
    }
    set hover_text "[position_text $x $y]   $month  $value"
    set hover_pixel [list $x $y]
}

# hover_refresh --
#	Shows the hover text again for month, the month now shown, while
#	the pointer is over the map.

proc hover_refresh {month} {
    global hover_pixel
    if {$hover_pixel ne ""} {
	map_hover {*}$hover_pixel $month
    }
}

# hover_clear --
#	Clears the hover text: the pointer has left the map.

proc hover_clear {} {
    global hover_text hover_pixel
    set hover_text ""
    set hover_pixel ""
}

# map_pin --
#	Pins map pixel x, y for the plot, or unpins the pin whose mark on
#	the map (7 by 7 pixels) holds it. Up to five pixels are pinned; a
#	sixth is refused with a bell.

proc map_pin {x y} {
    global pins map_width map_height loaded_region
    if {$loaded_region eq ""} {
	return
    }
    set x [expr {$x < 0 ? 0 : $x >= $map_width ? $map_width - 1 : $x}]
    set y [expr {$y < 0 ? 0 : $y >= $map_height ? $map_height - 1 : $y}]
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
    if {$hit >= 0} {
	set pins [lreplace $pins $hit $hit]
    } elseif {[llength $pins] >= 5} {
	bell
	return
    } else {
	lappend pins [list $x $y]
    }
    draw_pins
}

# draw_pins --
#	Draws each pin: its mark on the map and its seasonal cycle on the
#	plot, both in the pin's colour, and a key of the pins (and of the
#	mark's cycle, in black) at the top right of the plot box.

proc draw_pins {} {
    global plot map pins pin_colours label_list im count sst mark_x mark_y
    global upa upb upc upd LAND_CODE MISSING_CODE show_marker marker
    $plot delete pin
    $map delete pin
    if {![info exists upa] || [llength $pins] == 0} {
	return
    }
    set font TkSmallCaptionFont
    set h [font metrics $font -linespace]
    set kx [expr {$upa * ($count - 0.5) + $upb - 4}]
    set ky [expr {$upc * 30.0 + $upd + 2}]
    set key {}
    if {[info exists sst([lindex $label_list 0])]} {
	lappend key black [position_text $mark_x $mark_y]
    }
    foreach pin $pins colour [lrange $pin_colours 0 [llength $pins]-1] {
	lassign $pin x y
	$map create rectangle [expr {$x - 3}] [expr {$y - 3}] \
		[expr {$x + 3}] [expr {$y + 3}] -outline $colour -tags pin
	set previous {}
	set i 0
	foreach month $label_list {
	    set v [sst_of_color {*}[$im($month) get $x $y]]
	    if {$v != $MISSING_CODE && $v != $LAND_CODE} {
		set px [expr {$upa * $i + $upb}]
		set py [expr {$upc * $v + $upd}]
		$plot create rectangle [expr {$px - 2}] [expr {$py - 2}] \
			[expr {$px + 2}] [expr {$py + 2}] -fill $colour \
			-outline $colour -tags pin
		if {$previous ne ""} {
		    $plot create line {*}$previous $px $py -fill $colour \
			    -tags pin
		}
		set previous [list $px $py]
	    }
	    incr i
	}
	lappend key $colour [position_text $x $y]
    }
    foreach {colour text} $key {
	$plot create text [expr {$kx - 18}] $ky -anchor ne -text $text \
		-font $font -fill $colour -tags pin
	set ly [expr {$ky + $h / 2}]
	$plot create line [expr {$kx - 14}] $ly $kx $ly -fill $colour \
		-width 2 -tags pin
	set ky [expr {$ky + $h}]
    }
    if {$show_marker} {
	$map raise $marker
    }
}

# ----------------------------------------------------------------------
# Export
# ----------------------------------------------------------------------

# readout_rows --
#	Returns the readout as a list of month and value pairs, the value
#	empty where the value list shows "--". Raises an error when no
#	location of the region shown has been read out.

proc readout_rows {} {
    global label_list value_list sst
    if {![info exists sst([lindex $label_list 0])]} {
	error "No location has been read out yet: click a place on the map\
		first."
    }
    return [lmap month $label_list value [$value_list get 0 end] {
	list $month [expr {$value eq "--" ? "" : $value}]
    }]
}

# copy_readout --
#	Puts the readout on the clipboard as tab-separated text: a line
#	with the region, the latitude and the longitude (signed degrees),
#	then a line per month with its value.

proc copy_readout {} {
    global loaded_region region_label mark_x mark_y
    set rows [readout_rows]
    lassign [position_degrees $mark_x $mark_y] lat lon
    set lines [list [join [list $region_label($loaded_region) $lat $lon] \t]]
    foreach row $rows {
	lappend lines [join $row \t]
    }
    clipboard clear -displayof .
    clipboard append -displayof . -- [join $lines \n]
}

# save_readout --
#	Writes the readout to file as CSV: a "#" line naming the data set,
#	the region and the position, the heading month,sst_degC and a line
#	per month.

proc save_readout {file} {
    global loaded_region region_label dataset_name mark_x mark_y
    set rows [readout_rows]
    lassign [position_degrees $mark_x $mark_y] lat lon
    set text "# [join [split $dataset_name \n] " "]; region $loaded_region\
	    ($region_label($loaded_region)); latitude $lat, longitude $lon\
	    (pixel $mark_x, $mark_y)\nmonth,sst_degC\n"
    foreach row $rows {
	append text [join $row ,]\n
    }
    save_file $file [list save_text $text utf-8]
}

# save_text --
#	Writes text to the channel chan in encoding.

proc save_text {text encoding chan} {
    fconfigure $chan -encoding $encoding -translation lf
    puts -nonewline $chan $text
}

# save_map_image --
#	Writes the month shown to file as a PNG image, as it is shown: the
#	lines and rectangles that lie above the month's image on the map
#	canvas (graticule, pins, marker) are drawn into a copy of its photo.

proc save_map_image {file} {
    global map tag im image_list loaded_region
    if {$loaded_region eq ""} {
	error "No maps are loaded."
    }
    set month [$image_list get active]
    set photo [image create photo]
    try {
	$photo copy $im($month)
	set items [$map find all]
	set above [lrange $items [lsearch $items $tag($month)]+1 end]
	foreach item $above {
	    if {[$map itemcget $item -state] eq "hidden"} {
		continue
	    }
	    # A line one pixel wide covers the pixels of its coordinates, a
	    # rectangle's outline those of its corners and the pixels
	    # between, its fill x1 to x2 - 1.
	    lassign [lmap c [$map coords $item] {expr {round($c)}}] x1 y1 x2 y2
	    switch -- [$map type $item] {
		line {
		    # Horizontal and vertical lines one pixel wide.
		    photo_fill $photo [$map itemcget $item -fill] \
			    [expr {min($x1, $x2)}] [expr {min($y1, $y2)}] \
			    [expr {max($x1, $x2)}] [expr {max($y1, $y2)}]
		}
		rectangle {
		    set c [$map itemcget $item -fill]
		    if {$c ne ""} {
			photo_fill $photo $c $x1 $y1 [expr {$x2 - 1}] \
				[expr {$y2 - 1}]
		    }
		    set c [$map itemcget $item -outline]
		    if {$c ne ""} {
			photo_fill $photo $c $x1 $y1 $x2 $y1
			photo_fill $photo $c $x1 $y2 $x2 $y2
			photo_fill $photo $c $x1 $y1 $x1 $y2
			photo_fill $photo $c $x2 $y1 $x2 $y2
		    }
		}
	    }
	}
	set data [$photo data -format png]
    } finally {
	image delete $photo
    }
    save_file $file [list save_binary $data]
}

# photo_fill --
#	Paints the pixels x1..x2, y1..y2 (inclusive) of photo in colour,
#	clipped to the photo's size.

proc photo_fill {photo colour x1 y1 x2 y2} {
    set w [image width $photo]
    set h [image height $photo]
    set x1 [expr {max($x1, 0)}]
    set y1 [expr {max($y1, 0)}]
    set x2 [expr {min($x2 + 1, $w)}]
    set y2 [expr {min($y2 + 1, $h)}]
    if {$x1 < $x2 && $y1 < $y2} {
	$photo put $colour -to $x1 $y1 $x2 $y2
    }
}

# save_binary --
#	Writes the bytes data to the channel chan.

proc save_binary {data chan} {
    fconfigure $chan -translation binary
    puts -nonewline $chan $data
}

# save_plot --
#	Writes the seasonal plot to file as Encapsulated PostScript.

proc save_plot {file} {
    global plot
    save_file $file [list $plot postscript -channel]
}

# save_file --
#	Writes file through the command prefix writer, called with an open
#	channel: into a new file of a name of its own in the same directory,
#	renamed to file once complete. On any failure the new file is
#	removed, file is left as it was and an error names what went wrong.

proc save_file {file writer} {
    if {$file eq ""} {
	error "No file name given."
    }
    if {[file isdirectory $file]} {
	error "Cannot save \"$file\": it is a directory."
    }
    set dir [file dirname $file]
    if {![file isdirectory $dir]} {
	error "Cannot save \"$file\": the folder \"$dir\" does not exist."
    }
    # O_EXCL: a name that exists already (a file or a link planted by
    # someone else) is never opened, another is drawn.
    for {set n 0} {1} {incr n} {
	set tmp [file join $dir .[file tail $file].[pid][expr {int(rand() * 1e6)}]]
	try {
	    set chan [open $tmp {WRONLY CREAT EXCL}]
	    break
	} trap {POSIX EEXIST} {} {
	    if {$n >= 100} {
		error "Cannot save \"$file\": no temporary name is free in \"$dir\"."
	    }
	} on error {message} {
	    error "Cannot save \"$file\": [save_problem $message]."
	}
    }
    try {
	try {
	    {*}$writer $chan
	} finally {
	    close $chan
	}
	file rename -force -- $tmp $file
    } on error {message} {
	file delete -force -- $tmp
	error "Cannot save \"$file\": [save_problem $message]."
    }
}

# save_problem --
#	Returns the system's reason from an error message of open or file
#	("couldn't open "x": permission denied" gives "permission denied").

proc save_problem {message} {
    return [string trim [lindex [split $message :] end]]
}

# report_failure --
#	Runs script at global level; an error it raises is shown in a
#	message box with title.

proc report_failure {title script} {
    if {[catch {uplevel #0 $script} message]} {
	tk_messageBox -icon error -type ok -title $title -message $message
    }
}

# file_save --
#	Asks for a file name with the file dialog and saves what kind names
#	(readout, map_image or plot) there; a failure is shown in a message
#	box.

proc file_save {kind} {
    global loaded_region image_list
    set month [string tolower [$image_list get active]]
    switch -- $kind {
	readout {
	    set title "Save Readout"
	    set types {{{CSV files} .csv} {{All files} *}}
	    set name $loaded_region-readout.csv
	}
	map_image {
	    set title "Save Map Image"
	    set types {{{PNG images} .png} {{All files} *}}
	    set name $loaded_region-$month.png
	}
	plot {
	    set title "Save Plot"
	    set types {{{Encapsulated PostScript} .eps} {{All files} *}}
	    set name $loaded_region-plot.eps
	}
    }
    set file [tk_getSaveFile -parent . -title $title -filetypes $types \
	    -initialfile $name -defaultextension [lindex $types 0 1]]
    if {$file ne ""} {
	report_failure "Marlume: cannot save" [list save_$kind $file]
    }
}

# edit_copy --
#	The Control-c key: copies the readout, unless a text or entry widget
#	has the focus (it copies its own selection then).

proc edit_copy {} {
    set w [focus]
    if {$w ne "" && [winfo class $w] in {Text Entry Spinbox TEntry}} {
	return
    }
    report_failure "Marlume: cannot copy" copy_readout
}

# ----------------------------------------------------------------------
# Help windows
# ----------------------------------------------------------------------

# help_directories --
#	Returns the directories in which the help files are looked for, in
#	order: those of the place that serves the loaded region's maps
#	(see data_places), or the working-directory search before a load.

proc help_directories {} {
    global region count help_dirs
    if {$count > 0 && [info exists region] && $region ne ""} {
	set place [region_place $region]
	if {$place ne ""} {
	    return [place_doc_dirs $place]
	}
    }
    return $help_dirs
}

# help_find --
#	Returns the path of help file name in the first of the help
#	directories that holds it, or the empty string when none does.

proc help_find {name} {
    foreach dir [help_directories] {
	set path [file join $dir $name]
	if {[file exists $path]} {
	    return $path
	}
    }
    return ""
}

# dataset_path --
#	Returns the path of the set's dataset.txt, or the empty string when
#	there is none: once maps are loaded, the one beside their help
#	files; before (for the region dialog), the first found in the doc
#	directories of the places in search order, so that --data DIR and a
#	set in the working directory name themselves first.

proc dataset_path {} {
    global count dataset_file
    if {$count > 0} {
	return [help_find $dataset_file]
    }
    foreach place [data_places] {
	foreach dir [place_doc_dirs $place] {
	    set path [file join $dir $dataset_file]
	    if {[file exists $path]} {
		return $path
	    }
	}
    }
    return ""
}

# dataset_read --
#	Reads dataset.txt at path: lines "key: value", of which title,
#	publisher and years are kept; other lines and keys are ignored.
#	Returns a dictionary of the keys found; an empty one when the file
#	is not a regular file, is over dataset_file_limit, is not UTF-8
#	text, holds control characters or a value over 200 characters.

proc dataset_read {path} {
    global dataset_file_limit
    if {[file_problem $path $dataset_file_limit "dataset.txt"] ne ""
	    || [catch {read_limited $path $dataset_file_limit dataset.txt} bytes]} {
	return {}
    }
    set text [encoding convertfrom utf-8 $bytes]
    if {[encoding convertto utf-8 $text] ne $bytes
	    || [regexp {[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]} $text]} {
	return {}
    }
    set info {}
    foreach line [split $text \n] {
	if {[regexp {^\s*(title|publisher|years)\s*:\s*(.*?)\s*$} $line -> key value]} {
	    if {[string length $value] > 200} {
		return {}
	    }
	    if {$value ne ""} {
		dict set info $key $value
	    }
	}
    }
    return $info
}

# dataset_value --
#	Returns the value of key (title, publisher, years) in the set's
#	dataset.txt, or default when the file or the key is missing.

proc dataset_value {key default} {
    set path [dataset_path]
    if {$path ne ""} {
	set info [dataset_read $path]
	if {[dict exists $info $key]} {
	    return [dict get $info $key]
	}
    }
    return $default
}

# ScrolledText --
#	Makes frame f with a text widget of width characters by height
#	lines and a vertical scrollbar; returns the text widget's path.

proc ScrolledText {f width height} {
    frame $f
    text $f.text -width $width -height $height -setgrid true -wrap none \
	    -padx 2 -yscrollcommand [list $f.yscroll set]
    scrollbar $f.yscroll -orient vertical -width 10 \
	    -command [list $f.text yview]
    pack $f.yscroll -side right -fill y
    pack $f.text -side left -fill both -expand true
    pack $f -side top -fill both -expand true
    return $f.text
}

# help_metadata --
#	Shows the documentation text in the window .meta, or de-iconifies
#	that window when it exists already. A file that is not a regular
#	file or is over help_file_limit is not read; the window says why.

proc help_metadata {} {
    global metadata_file help_file_limit help_dirs
    if {[winfo exists .meta]} {
	wm deiconify .meta
	return
    }
    set path [help_find $metadata_file]
    set problem ""
    if {$path ne ""} {
	set problem [file_problem $path $help_file_limit "a help text"]
	if {$problem eq "" && [catch {
	    read_limited $path $help_file_limit "a help text" ""
	} content]} {
	    set problem $content
	}
    }
    if {[string match "cannot be read*" $problem] || $path eq ""} {
	set dirs [help_directories]
	set where [expr {$dirs eq $help_dirs ? [pwd] : [join $dirs ", "]}]
	set content "The metadata file $metadata_file could not be found\
		in $where."
    } elseif {$problem ne ""} {
	set content "The metadata file $path could not be shown: it $problem."
    }
    toplevel .meta
    set t [ScrolledText .meta.text 80 25]
    $t configure -background gray75 -font {Terminal 10} \
	    -selectbackground navy -selectforeground white \
	    -exportselection false -tabs {32} -wrap none
    $t insert end $content
    pack .meta.text -fill both -expand true
    wm title .meta "Documentation"
}

# help_legend --
#	Shows the colour legend image in the window .legend, or de-iconifies
#	that window when it exists already. The file is checked whole
#	before it is decoded: one that is not a regular file, is over
#	help_file_limit, is damaged or is larger than legend_size_limit
#	pixels a side is refused, and the window says why.

proc help_legend {} {
    global legend_file
    if {[winfo exists .legend]} {
	wm deiconify .legend
	return
    }
    toplevel .legend
    set path [help_find $legend_file]
    set problem [expr {$path eq "" ? "" : [legend_problem $path photo]}]
    if {$path eq "" || [string match "cannot be read*" $problem]} {
	label .legend.label \
		-text "The legend image $legend_file could not be found."
    } elseif {$problem ne ""} {
	label .legend.label -wraplength 480 -justify left -text \
		"The legend image $path could not be shown: it $problem."
    } else {
	label .legend.label -image $photo
    }
    pack .legend.label
    wm title .legend "Legend"
}

# legend_problem --
#	Reads and checks the legend image at path and, when it passes,
#	makes it a photo image whose name goes into the caller's variable
#	photoVar. Returns the empty string then, else the reason it is
#	refused.

proc legend_problem {path photoVar} {
    global help_file_limit legend_size_limit
    upvar 1 $photoVar photo
    set problem [file_problem $path $help_file_limit "a legend"]
    if {$problem ne ""} {
	return $problem
    }
    if {[catch {read_limited $path $help_file_limit "a legend"} data]} {
	return $data
    }
    if {[catch {gif_screen $data} screen]} {
	return $screen
    }
    lassign $screen w h
    if {$w > $legend_size_limit || $h > $legend_size_limit} {
	return "is $w by $h pixels, more than $legend_size_limit by\
		$legend_size_limit"
    }
    if {[catch {gif_layout $data} layout]} {
	return $layout
    }
    if {[catch {gif_photo $data} photo]} {
	return "is not a GIF image"
    }
    return ""
}

# help_version --
#	Shows the About box, with the version the launcher has set (none
#	when the script runs under a plain wish) and the publisher that
#	dataset.txt names, when the set has one.

proc help_version {} {
    global marlume_version default_publisher
    set version [expr {[info exists marlume_version] ? $marlume_version : "unknown"}]
    tk_messageBox -type ok -title "About marlume" -message \
	    "marlume (Tcl/Tk version $version)\n\nThe marlume developers\n[dataset_value\
	    publisher $default_publisher]\nmarlume-devel@example.org"
}

# file_quit --
#	Ends the program.

proc file_quit {} {
    exit
}

# ----------------------------------------------------------------------
# Main window
# ----------------------------------------------------------------------

frame .mbar -relief flat -bd 3
.mbar configure -background navy
pack .mbar -side top -expand false -fill x
menubutton .mbar.file -text "File" -bg navy -fg white -menu .mbar.file.menu
menubutton .mbar.view -text "View" -bg navy -fg white -menu .mbar.view.menu
menubutton .mbar.edit -text "Edit" -bg navy -fg white -menu .mbar.edit.menu
menubutton .mbar.help -text "Help" -bg navy -fg white -menu .mbar.help.menu
pack .mbar.file -side left
pack .mbar.view -side left
pack .mbar.edit -side left
pack .mbar.help -side left
menu .mbar.file.menu -bg blue -fg white -tearoff false
menu .mbar.view.menu -bg blue -fg white -tearoff false
menu .mbar.edit.menu -bg blue -fg white -tearoff false
menu .mbar.help.menu -bg blue -fg white -tearoff false

frame .w
pack .w -side top -expand true -fill both
set default_background [.w cget -background]

canvas $map -width 128 -height 128 -bd 0
pack $map -side left -padx 8 -pady 8 -expand false
frame .w.legend
pack .w.legend -side left -padx 8 -pady 8 -expand true -fill both
canvas $plot -width 360 -height 180
pack $plot -side bottom -fill both -expand true
frame .w.legend.layer -width 256
pack .w.legend.layer -side top -padx 8 -pady 8 -expand false
label $image_label -textvariable image_text -font {Helvetica 14}
pack $image_label -side top -fill x -expand true
listbox $image_list -height 12 -selectmode single -exportselection false \
	-relief flat
$image_list configure -selectbackground navy -selectforeground white \
	-background $default_background
pack $image_list -side left -expand false
listbox $value_list -height 12 -width 5 -selectmode single \
	-exportselection false -relief flat
$value_list configure -background $default_background
pack $value_list -side right -expand false
for {set i 0} {$i < 12} {incr i} {
    $value_list insert end --
}
unset i
label .status -textvariable hover_text -anchor w -font TkFixedFont
pack .status -side top -fill x -padx 8 -after .w

.mbar.file.menu add command -label "Region..." -accelerator Ctrl+R \
	-command file_region
.mbar.file.menu add separator
.mbar.file.menu add command -label "Save Readout..." \
	-command {file_save readout}
.mbar.file.menu add command -label "Save Map Image..." \
	-command {file_save map_image}
.mbar.file.menu add command -label "Save Plot..." -command {file_save plot}
.mbar.file.menu add separator
.mbar.file.menu add command -label "Quit" -accelerator Ctrl+Q \
	-command file_quit
.mbar.view.menu add command -label "Prev" -command view_prev
.mbar.view.menu add command -label "Next" -command view_next
.mbar.view.menu add command -label "First" -command view_first
.mbar.view.menu add command -label "Last" -command view_last
.mbar.view.menu add command -label "Cycle" -command cycle
.mbar.view.menu add command -label "Show Grid" -command view_grid
.mbar.view.menu add separator
.mbar.view.menu add cascade -label "Speed" -menu .mbar.view.menu.speed
menu .mbar.view.menu.speed -bg blue -fg white -tearoff false
foreach {label delay} {
    "No delay" 0  "1 month per second" 1000  "2 months per second" 500
    "4 months per second" 250  "8 months per second" 125
    "12 months per second" 83
} {
    .mbar.view.menu.speed add radiobutton -label $label \
	    -variable cycle_delay -value $delay
}
unset label delay
.mbar.edit.menu add command -label "Copy Readout" -accelerator Ctrl+C \
	-command {report_failure "Marlume: cannot copy" copy_readout}
.mbar.help.menu add command -label "Legend" -command help_legend
.mbar.help.menu add command -label "Metadata" -command help_metadata
.mbar.help.menu add command -label "Version" -command help_version

bind $map <Button-1> {stop_cycling; map_position %x %y}
bind $map <Shift-Button-1> {stop_cycling; map_pin %x %y}
bind $map <Motion> {map_hover %x %y}
bind $map <Leave> hover_clear
bind $plot <Button-1> {stop_cycling; plot_press %x}
bind $plot <Configure> {
    if {$count > 1} {
	draw_plot_axes
	map_position $mark_x $mark_y
    }
}
bind $image_list <ButtonPress-1> {stop_cycling; %W activate @%x,%y; set_current %W}
bind $value_list <ButtonPress-1> {stop_cycling; %W selection clear 0 end}
bind $value_list <ButtonRelease-1> {%W selection clear 0 end}

foreach {event sequences action} {
    quit	    {<Control-Key-q>}		file_quit
    region	    {<Control-Key-r>}		file_region
    copy	    {<Control-Key-c>}		edit_copy
    escape	    {<Key-Escape>}		stop_cycling
    next	    {<Key-Next>}		view_next
    prev	    {<Key-Prior>}		view_prev
    first	    {<Key-Home>}		view_first
    last	    {<Key-End>}			view_last
    nudge_up	    {<Key-Up> <Key-KP_8>}	{nudge up}
    nudge_down	    {<Key-Down> <Key-KP_2>}	{nudge down}
    nudge_left	    {<Key-Left> <Key-KP_4>}	{nudge left}
    nudge_right	    {<Key-Right> <Key-KP_6>}	{nudge right}
    nudge_upright   {<Key-KP_9>}		{nudge upright}
    nudge_downright {<Key-KP_3>}		{nudge downright}
    nudge_upleft    {<Key-KP_7>}		{nudge upleft}
    nudge_downleft  {<Key-KP_1>}		{nudge downleft}
    grid	    {<Key-g> <Key-G>}		view_grid
} {
    event add <<$event>> {*}$sequences
    bind . <<$event>> $action
}
unset event sequences action

# The start sequence: the region is asked for while the main window is
# iconified, its maps are loaded and the window is shown. Cancel (or
# closing the dialog) ends the program with status 0; a failed load ends
# it after its message.
wm iconify .
query_user
if {$region eq ""} {
    exit 0
}
if {[catch {load_region $region} message]} {
    load_failed $message
}
wm deiconify .
