# marlume.tcl --
#
#	The sea-surface temperature viewer. The user picks one of nine ocean
#	regions; the twelve monthly maps of that region are loaded into photo
#	images stacked on the map canvas. A click on the map (or the arrow
#	keys) reads the pixel's colour in every month back into temperatures,
#	shows the position, lists the values beside the months and plots the
#	seasonal cycle. The months can be stepped or cycled, a 10-degree
#	graticule laid over the map, the map enlarged 1x to 4x, pixels
#	pinned for comparison, the readout copied or saved, the months
#	saved as an animation, and a legend, the documentation, an About
#	box and the list of keys opened from the Help menu.
#
#	This script sources the viewer's parts from the folder viewer beside
#	it, in order, and then builds the main window, its menus and its
#	bindings (from the table of keys.tcl) and runs the start sequence.
#	Built into the executable, the
#	script and its parts lie in the library tree of the built-in file
#	store, so a part missing from the store fails to load instead of
#	being read from the disk. Each part begins with a summary of the
#	procedures it offers and of the state it uses; the procedures that
#	compute (tables, positions, decoding, readout, pins, plot scale,
#	graticule, export rows) need no Tk and are tested in a plain tclsh
#	(tests/viewer/model), and the views draw from them.
#
#	The viewer's public state is the globals below, shared by the parts,
#	the console and scripts; every procedure names the globals it uses.
#	Each part keeps any other state in its own namespace ::viewer::<part>,
#	described in its header. The globals, by the part that sets them:
#
#	tables.tcl
#	MISSING_CODE	value decoded from a colour in no table (252)
#	LAND_CODE	value decoded from a land colour (255)
#	map_width	width of the map canvas and of every map, in pixels
#	map_height	height of the same, in pixels
#	dsn		per region code: its dataset name (two lines)
#	origin		per region code: {latitude longitude} of pixel 0,0
#	temperature	per scale row 0 to 191: {red green blue}, as 0xHH
#	month_label	the month names, January first
#	region.tcl
#	region		code of the region shown (before the first load: the
#			one chosen); the start dialog's radio variable
#	done		set to 1 by the region dialog to end its wait
#	dataset_name	the dataset name of the region shown
#	label_list	the months of the loaded set, in order
#	count		number of maps loaded so far; 12 after a full load
#	filename	per month: the file name of its map
#	im		per month: its photo image
#	tag		per month: its image item on the map canvas
#	readout.tcl
#	mark_x, mark_y	the map pixel last read out
#	sst		per month: the value decoded at the mark
#	marker		the marker rectangle item on the map canvas
#	show_marker	1 once the marker exists
#	months.tcl
#	ok		1 while the animation runs; set to 0 to stop it
#	plot.tcl
#	axis_tags	the plot's axis, tick and tick label items
#	upa		plot: pixels per month (x = upa * month index + upb)
#	upb		plot: x of month 0
#	upc		plot: pixels per degree (y = upc * Celsius + upd; < 0)
#	upd		plot: y of 0 degrees Celsius
#	symbol		per month: its point item on the plot
#	segment		per month: the plot line item that ends at its point
#	grid.tcl
#	gridline	per index: a graticule line item on the map canvas
#	gridline_count	number of graticule lines; 0 until first drawn
#	show_grid	1 while the graticule is shown
#	zoom.tcl
#	zoom		the map's zoom, 1 to 4 (each map pixel zoom by zoom
#			screen pixels); the View, Zoom menu's variable
#	colours.tcl
#	view_mode	what the map shows: temperature, anomaly or difference
#	palette		the colour table of the maps: rainbow (the maps' own),
#			viridis, cividis, thermal or diverging
#	colour_range	the colour range: full, region or custom
#	open.tcl
#	option_data	set to the set made from a file named in argv
#	help.tcl
#	legend_file	file name of the legend image
#	metadata_file	file name of the documentation text
#	this script
#	map		path of the map canvas
#	plot		path of the plot canvas
#	image_label	path of the label above the month list
#	image_list	path of the month list
#	value_list	path of the value list
#	default_background  background of the frame .w, given to the lists
#	the launcher, before this script runs
#	option_data	the --data directory, or empty
#	option_region	the --region code, or empty; taken once
#	option_zoom	the --zoom value, or empty
#	option_compare	the --compare directory, or empty; taken once
#	marlume_version	the program's version
#
#	Errors: a procedure that checks something and whose name ends in
#	_problem returns the empty string or the reason, a phrase that
#	follows the thing's name ("is not a GIF image"); every other
#	procedure that cannot do what it is asked raises an error. The menu
#	commands show such an error in a message box; the start sequence
#	reports a failed load and ends.

package require Tk

foreach part {
    platform tables files places open region readout months plot grid zoom values
    compare colours colourbar export animation help keys
} {
    source [file join [file dirname [info script]] viewer $part.tcl]
}
unset part

# Widget paths, set here once; the main window is built under them.
set map .w.map
set plot .w.legend.plot
set image_label .w.legend.layer.label
set image_list .w.legend.layer.list
set value_list .w.legend.layer.value

# file_quit --
#	Ends the program.
#
# Arguments:
#	None.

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
label $image_label -textvariable ::viewer::readout::text -font {Helvetica 14}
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
label .status -textvariable ::viewer::readout::hover -anchor w -font TkFixedFont
pack .status -side top -fill x -padx 8 -after .w

.mbar.file.menu add command -label "Region..." -accelerator Ctrl+R \
	-command file_region
.mbar.file.menu add command -label "Compare With..." -command file_compare
.mbar.file.menu add separator
.mbar.file.menu add command -label "Save Readout..." \
	-command {file_save readout}
.mbar.file.menu add command -label "Save Map Image..." \
	-command {file_save map_image}
.mbar.file.menu add command -label "Save Plot..." -command {file_save plot}
.mbar.file.menu add command -label "Save Animation..." \
	-command file_save_animation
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
	    -variable ::viewer::months::delay -value $delay
}
unset label delay
.mbar.view.menu add cascade -label "Zoom" -menu .mbar.view.menu.zoom
menu .mbar.view.menu.zoom -bg blue -fg white -tearoff false
foreach n $::viewer::zoom::choices {
    .mbar.view.menu.zoom add radiobutton -label ${n}x -variable zoom \
	    -value $n -command {view_zoom $zoom}
}
unset n
colour_menus .mbar.view.menu
.mbar.edit.menu add command -label "Copy Readout" -accelerator Ctrl+C \
	-command {report_failure "Marlume: cannot copy" copy_readout}
.mbar.help.menu add command -label "Legend" -command help_legend
.mbar.help.menu add command -label "Metadata" -command help_metadata
.mbar.help.menu add command -label "Version" -command help_version
.mbar.help.menu add command -label "Keys" -command help_keys

keys_bind
# The month list shows the month of the map and nothing else: it takes
# no keyboard focus and runs none of the Listbox class's bindings, whose
# paging and arrow keys (run before the window's) would move its active
# row away from the month shown, and whose click would keep the focus.
$image_list configure -takefocus 0
bindtags $image_list [list $image_list . all]

# The start sequence: a netCDF file named on the command line is made
# into a set first (open.tcl); the region is asked for while the main
# window is iconified, its maps are loaded and the window is shown. Cancel (or
# closing the dialog) ends the program with status 0; a failed load ends
# it after its message.
zoom_start
wm iconify .
open_argv
query_user
if {$region eq ""} {
    exit 0
}
if {[catch {load_region $region} message]} {
    load_failed $message
}
unset message
wm deiconify .
compare_option
