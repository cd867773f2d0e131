# tklazy.tcl --
#
#	The stand-in for Tk's button.tcl, which start-up registers under that
#	name (launcher/tklazy.cc); Tk's start-up script sources it before the
#	other libraries of class bindings. It sources the real button.tcl
#	(the region dialog's buttons need its bindings) and then changes
#	::tk::SourceLibFile so that the libraries of the classes that the
#	dialog does not use are not sourced at once: each of their widget
#	commands gets a placeholder that sources the library the first time
#	a widget of its class is made, and then makes it. Their procedures
#	stay in Tk's auto-load index, which sources a library when one of
#	them is called first.

namespace eval ::tk::lazy {
    # Per library: the widget commands whose classes it binds.
    variable libraries {
	entry entry  listbox listbox  menu {menu menubutton}
	panedwindow panedwindow  scale scale  scrlbar scrollbar
	spinbox spinbox  text text
    }
    namespace eval real {}
}
namespace eval :: [list source -encoding utf-8 \
	[file join $::tk_library button-full.tcl]]

# ::tk::SourceLibFile --
#	Tk's procedure that sources one of its libraries; a library of the
#	table above gets its placeholders instead.
#
# Arguments:
#	file -		the library's name, without .tcl

proc ::tk::SourceLibFile {file} {
    variable ::tk::lazy::libraries
    if {![dict exists $libraries $file]} {
	namespace eval :: [list source -encoding utf-8 \
		[file join $::tk_library $file.tcl]]
	return
    }
    foreach c [dict get $libraries $file] {
	rename ::$c ::tk::lazy::real::$c
	proc ::$c args \
		"::tk::lazy::load [list $file]; tailcall ::$c {*}\$args"
    }
}

# ::tk::lazy::load --
#	Puts the real widget commands of a library back and sources the
#	library at global level.
#
# Arguments:
#	file -		the library's name, without .tcl

proc ::tk::lazy::load {file} {
    variable libraries
    foreach c [dict get $libraries $file] {
	rename ::$c {}
	rename ::tk::lazy::real::$c ::$c
    }
    dict unset libraries $file
    namespace eval :: [list source -encoding utf-8 \
	    [file join $::tk_library $file.tcl]]
}
