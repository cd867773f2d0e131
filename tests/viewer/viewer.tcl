# viewer.tcl --
#
#	Shared set-up of the viewer's tests: map fixtures (sets of twelve
#	512 by 512 GIF files with known colours at known pixels), starting
#	the viewer on a region, and tcltest's exit status for CTest.
#
#	The maps of a fixture set, month m from 0 (Jan) to 11 (Dec):
#	    every pixel			scale row 40 + 10m (5.9 + 2m degrees)
#	    x 100-149, y 100-149	land, 0x40 0x60 0x00
#	    x 150-199, y 100-149	land, 0x80 0xA0 0x00
#	    x 200-209, y 200-209	black, in no scale row (missing)
#	    x 300, y 300		black in March only
#	    x 310, y 310		scale row 191 (36.1 degrees) in June only

package require tcltest 2
namespace import tcltest::*
source [file join [file dirname [file normalize [info script]]] .. gui harness.tcl]

namespace eval viewer {
    variable months {jan feb mar apr may jun jul aug sep oct nov dec}
    variable cache ""
    # The programs started find no map set of the user's: the per-user
    # place is an empty directory of the test's, $MARLUME_DATA is unset.
    variable xdg [harness::tmpdir xdg]
    set ::env(XDG_DATA_HOME) $xdg
    unset -nocomplain ::env(MARLUME_DATA)
}

# viewer::rowColour --
#	Returns the colour of scale row as #rrggbb, computed from the ramp
#	rule independently of the program.

proc viewer::rowColour {row} {
    lassign [rowRgb $row] r g b
    return [format #%02x%02x%02x $r $g $b]
}

# viewer::rowRgb --
#	Returns the red, green and blue of scale row (0 to 191).

proc viewer::rowRgb {row} {
    set ramp [expr {$row / 32}]
    set k [expr {$row % 32}]
    set fall [expr {255 - 8 * $k}]
    set rise [expr {$k == 0 ? 0 : 8 * $k - 1}]
    return [lindex [list \
	    [list $fall 0 255] [list 0 $rise 255] [list 0 255 $fall] \
	    [list $rise 255 0] [list 255 $fall 0] [list 255 0 $rise]] $ramp]
}

# viewer::writeMonth --
#	Writes the fixture map of month m (0 to 11) to file path; size is
#	its width and height in pixels.

proc viewer::writeMonth {path m {size 512}} {
    set img [image create photo -width $size -height $size]
    $img put [rowColour [expr {40 + 10 * $m}]] -to 0 0 $size $size
    $img put #406000 -to 100 100 150 150
    $img put #80a000 -to 150 100 200 150
    $img put #000000 -to 200 200 210 210
    if {$m == 2} {
	$img put #000000 -to 300 300 301 301
    }
    if {$m == 5} {
	$img put [rowColour 191] -to 310 310 311 311
    }
    $img write $path -format gif
    image delete $img
}

# viewer::mapset --
#	Writes the twelve fixture maps of region code into directory dir
#	(made if needed). The maps are made once per test file and copied.

proc viewer::mapset {dir code} {
    variable months
    variable cache
    if {$cache eq ""} {
	set cache [harness::tmpdir maps]
	for {set m 0} {$m < 12} {incr m} {
	    writeMonth [file join $cache $m.gif] $m
	}
    }
    file mkdir $dir
    for {set m 0} {$m < 12} {incr m} {
	file copy -force [file join $cache $m.gif] \
		[file join $dir m_[lindex $months $m]$code.gif]
    }
}

# viewer::markSet --
#	Marks the map set of region code in dir as set number k (1 to 191):
#	pixel 500, 500 of its January map gets scale row k. viewer::setMark
#	tells which set the running program has loaded.

proc viewer::markSet {dir code k} {
    set path [file join $dir m_jan$code.gif]
    set img [image create photo -file $path]
    $img put [rowColour $k] -to 500 500 501 501
    $img write $path -format gif
    image delete $img
}

# viewer::setMark --
#	Returns the scale row of pixel 500, 500 of the January map that the
#	program shows: the number k of a set marked by viewer::markSet (40
#	in an unmarked set).

proc viewer::setMark {} {
    set rgb [harness::send {$im(Jan) get 500 500}]
    for {set k 1} {$k < 192} {incr k} {
	if {[rowRgb $k] eq $rgb} {
	    return $k
	}
    }
    return 0
}

# viewer::workdir --
#	Makes a fresh working directory holding data/<code> map sets for
#	the given region codes; returns its path.

proc viewer::workdir {args} {
    set dir [harness::tmpdir work]
    foreach code $args {
	mapset [file join $dir data $code] $code
    }
    return $dir
}

# viewer::benchSet --
#	Chooses the map set a benchmark runs on: the set under datatop when
#	it holds data/<code> for every code given, else a made-up set of
#	those regions in a fresh working directory. Prints which, and
#	returns {work made}: the directory to start the viewer in, and the
#	made-up directory to delete afterwards (empty for datatop's set).

proc viewer::benchSet {datatop args} {
    set missing [lmap code $args {
	expr {[file isdirectory [file join $datatop data $code]]
		? [continue] : $code}
    }]
    if {[llength $missing] == 0} {
	puts "map set: [join [lmap code $args {
	    file join $datatop data $code
	}] {, }]"
	return [list $datatop ""]
    }
    set made [workdir {*}$args]
    puts "map set: made-up fixture (no\
	    [join [lmap code $args {string cat data/ $code}] { and }] in\
	    $datatop)"
    return [list $made $made]
}

# viewer::pick --
#	In the open region dialog, clicks the radio button of code (unless
#	it is empty) and then Display, with real clicks.

proc viewer::pick {code} {
    if {$code ne ""} {
	harness::click .query.$code 8 8
    }
    harness::click .query.display 5 5
}

# viewer::start --
#	Starts the viewer in directory dir, picks region code in its dialog
#	and waits until the maps are loaded and shown (viewer::settled), the
#	main window is shown and the plot has its axes. Background errors are recorded (see
#	harness::trapErrors) and the keyboard focus is put on the main
#	window. Returns the application name.

proc viewer::start {dir code} {
    set app [harness::start -dir $dir]
    pick $code
    harness::waitFor {[harness::send {expr {$count == 12 && [winfo ismapped .]
	    && [info exists upa]}}]}
    settled
    harness::trapErrors
    harness::focus .
    return $app
}

# viewer::settled --
#	Waits until the load in progress is complete: all twelve months in
#	their photos and every month's image item showing its image (the
#	load leaves those of the months not shown to the event loop).

proc viewer::settled {} {
    harness::waitFor {[harness::send {
	expr {$count == 12 && [llength [lmap m $label_list {
	    expr {[$map itemcget $tag($m) -image] eq "" ? $m : [continue]}
	}]] == 0}
    }]}
}

# viewer::label --
#	Returns the location line of the program's label (its last line).

proc viewer::label {} {
    return [lindex [split [harness::send {$image_label cget -text}] \n] end]
}

# viewer::topMonth --
#	Returns the month whose image lies highest on the map canvas.

proc viewer::topMonth {} {
    return [harness::send {
	set top ""
	foreach item [$map find all] {
	    foreach m $label_list {
		if {$tag($m) == $item} { set top $m }
	    }
	}
	set top
    }]
}

# viewer::current --
#	Returns the month shown (the top image), the month list's active row
#	and its selection, as one list.

proc viewer::current {} {
    return [list [topMonth] {*}[harness::send {
	list [$image_list index active] [$image_list curselection]
    }]]
}

# viewer::finish --
#	Stops the program, removes the cached maps and ends the test file
#	with an exit status that tells CTest whether every test passed.

proc viewer::finish {} {
    variable cache
    variable xdg
    if {$cache ne ""} {
	file delete -force $cache
    }
    file delete -force $xdg
    harness::finish
}
