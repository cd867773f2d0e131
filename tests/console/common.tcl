# common.tcl --
#
#	Shared set-up of the console tests: starts the program once per test
#	file (its region dialog waits, and send works meanwhile), opens a
#	console in it through send and drives it with real key presses and
#	pointer moves through xdotool.

package require tcltest 2
namespace import ::tcltest::*
source [file join [file dirname [file normalize [info script]]] .. gui harness.tcl]

namespace eval con {
    variable dir ""
}

# con::setup --
#	Opens a fresh console .con with the given prompt in the program,
#	starting the program first if needed (background errors are then
#	recorded, see harness::errors), and gives it the keyboard focus.

proc con::setup {{prompt "% "}} {
    variable dir
    if {$harness::app eq ""} {
	set dir [harness::tmpdir console]
	harness::start -dir $dir
	harness::trapErrors
	# The region dialog waits with a local grab, which would keep the
	# pointer away from the console; the console tests do without it.
	harness::send {foreach g [grab current] {grab release $g}}
    }
    harness::send [list source builtin:/console.tcl]
    harness::send [list console:create .con $prompt Console]
    harness::waitWindow Console
    harness::idle
    harness::focus .con.t
    harness::idle
}

# con::finish --
#	Stops the program, removes the working directory and ends the test
#	file with status 1 if any test failed.

proc con::finish {} {
    variable dir
    harness::stop
    if {$dir ne ""} {
	file delete -force $dir
    }
    harness::finish
}

# con::type --
#	Types text into the window that has the focus, then waits until the
#	program has handled the keys.

proc con::type {text} {
    exec xdotool type --delay 8 -- $text
    harness::idle
}

# con::keys --
#	Presses keys (xdotool names) and waits until the program has handled
#	them.

proc con::keys {args} {
    harness::key {*}$args
    harness::idle
}

# con::enter --
#	Types a line and presses Return.

proc con::enter {line} {
    type $line
    keys Return
}

# con::input --
#	Returns the console's input line: the prompt and the input.

proc con::input {} {
    harness::send {.con.t get {end-1c linestart} end-1c}
}

# con::text --
#	Returns the whole text of the console, without the widget's final
#	newline.

proc con::text {} {
    harness::send {.con.t get 1.0 end-1c}
}

# con::state --
#	Returns an element of the console's state array.

proc con::state {elem} {
    harness::send [list set .con.t($elem)]
}

# con::point --
#	Returns the screen position of the left edge (plus one pixel) of the
#	character at a text index, halfway down the character.

proc con::point {index} {
    lassign [harness::send [list .con.t bbox $index]] x y w h
    set rx [harness::send {winfo rootx .con.t}]
    set ry [harness::send {winfo rooty .con.t}]
    return [list [expr {$rx + $x + 1}] [expr {$ry + $y + $h / 2}]]
}

# con::drag --
#	Selects with the real pointer: presses button 1 at the character
#	boundary before index from and drags to the one before index to.

proc con::drag {from to} {
    # Without a window manager, top-level windows overlap at the corner.
    harness::send {raise .con; update idletasks}
    lassign [point $from] x1 y1
    lassign [point $to] x2 y2
    harness::pointer $x1 $y1
    exec xdotool mousedown 1
    harness::pointer [expr {($x1 + $x2) / 2}] $y2
    harness::pointer $x2 $y2
    exec xdotool mouseup 1
    harness::idle
}
