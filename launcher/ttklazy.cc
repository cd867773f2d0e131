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
 *	stays in the store under another name; the stand-in is
 *	launcher/ttklazy.tcl, served by the store.
 */

#include <string.h>

#include "launcher.h"

#ifndef MARLUME_TK_LIBDIR
#error "MARLUME_TK_LIBDIR must name the built-in Tk library directory"
#endif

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
    Et_StandInFor(MARLUME_TK_LIBDIR "/ttk/", "ttk.tcl", "ttk-full.tcl",
	    "ttklazy.tcl");
}
