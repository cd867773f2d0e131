/*
 * ttklazy.cc --
 *
 *	Tk's start-up script sources ttk/ttk.tcl, the themed widgets' library:
 *	its fonts, cursors and helpers, then the bindings of every themed
 *	widget class and the four built-in themes. Nothing on the way to the
 *	region dialog uses a themed widget (Tk's own dialogs do, later), so
 *	the built-in ttk.tcl is replaced by a stand-in that loads the fonts,
 *	cursors and helpers at once (the classic widgets take their default
 *	fonts from there) and the rest the first time a themed widget, the
 *	style command or one of ttk.tcl's procedures is used. The full script
 *	stays in the store under another name.
 */

#include <string.h>

#include <string>

#include "builtin.h"
#include "launcher.h"

#ifndef MARLUME_TK_LIBDIR
#error "MARLUME_TK_LIBDIR must name the built-in Tk library directory"
#endif

namespace {

/*
 * The stand-in for ttk.tcl. Each themed widget command, ttk::style and
 * the procedures of ttk.tcl get a placeholder that loads the full script
 * (which puts the real commands back first) and then calls the real one.
 */
const char zTtkStandIn[] = R"TCL(namespace eval ::ttk {
    variable library
    if {![info exists library]} {
	set library [file dirname [info script]]
    }
}
source -encoding utf-8 [file join $::ttk::library fonts.tcl]
source -encoding utf-8 [file join $::ttk::library cursors.tcl]
source -encoding utf-8 [file join $::ttk::library utils.tcl]

namespace eval ::ttk::lazy {
    variable commands {button checkbutton combobox entry frame label
	labelframe menubutton notebook panedwindow progressbar radiobutton
	scale scrollbar separator sizegrip spinbox treeview style}
    variable procs {deprecated setTheme themes ThemeChanged}
    namespace eval real {}
    foreach c $commands {
	rename ::ttk::$c ::ttk::lazy::real::$c
	proc ::ttk::$c args "::ttk::lazy::load; tailcall ::ttk::$c {*}\$args"
    }
    foreach p $procs {
	proc ::ttk::$p args "::ttk::lazy::load; tailcall ::ttk::$p {*}\$args"
    }
    unset c p
}

# ::ttk::lazy::load --
#	Puts the real commands back, removes the placeholders and sources
#	the full ttk.tcl at global level.

proc ::ttk::lazy::load {} {
    variable commands
    variable procs
    foreach c $commands {
	rename ::ttk::$c {}
	rename ::ttk::lazy::real::$c ::ttk::$c
    }
    foreach p $procs {
	rename ::ttk::$p {}
    }
    namespace delete ::ttk::lazy
    uplevel #0 [list source -encoding utf-8 [file join $::ttk::library ttk-full.tcl]]
}

package ifneeded tile 0.8.6 {::ttk::lazy::load; package provide tile 0.8.6}
)TCL";

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_DeferTtk --
 *
 *	Registers the full ttk.tcl of the store under ttk/ttk-full.tcl and
 *	the stand-in under ttk/ttk.tcl, where Tk's start-up script sources
 *	it. Must run after the store is built and before Tk_Init. Does
 *	nothing when the store holds no ttk.tcl.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Two run-time entries in the built-in file store.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_DeferTtk(void)
{
    std::string dir = std::string(MARLUME_TK_LIBDIR) + "/ttk/";
    int size;
    const char *full = FindBuiltinFile((dir + "ttk.tcl").c_str(), &size);
    if (full == NULL) {
	return;
    }
    Et_NewBuiltinFile((dir + "ttk-full.tcl").c_str(), full, size);
    Et_NewBuiltinFile((dir + "ttk.tcl").c_str(), zTtkStandIn,
	    (int) sizeof(zTtkStandIn));
}
