/*
 * tklazy.cc --
 *
 *	Tk's start-up script sources the libraries of class bindings of
 *	every classic widget. The region dialog uses labels, radio buttons
 *	and buttons only, so the built-in button.tcl is replaced by a
 *	stand-in that sources it and puts off the libraries of the entry,
 *	list, menu, paned window, scale, scroll bar, spin box and text
 *	classes until a widget of the class is first made (the main window
 *	makes its menus and lists right after the dialog is shown). The full
 *	script stays in the store under another name; the stand-in is
 *	launcher/tklazy.tcl, served by the store.
 */

#include "launcher.h"

#ifndef MARLUME_TK_LIBDIR
#error "MARLUME_TK_LIBDIR must name the built-in Tk library directory"
#endif

/*
 *----------------------------------------------------------------------
 *
 * Et_DeferTkLibraries --
 *
 *	Registers the full button.tcl of the store under button-full.tcl
 *	and the stand-in under button.tcl, where Tk's start-up script
 *	sources it. Must run after the store is built and before Tk_Init.
 *	Does nothing when the store holds no button.tcl.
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
Et_DeferTkLibraries(void)
{
    Et_StandInFor(MARLUME_TK_LIBDIR "/", "button.tcl", "button-full.tcl",
	    "tklazy.tcl");
}
