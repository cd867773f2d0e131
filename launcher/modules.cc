/*
 * modules.cc --
 *
 *	The Tcl modules of the built-in store (msgcat, which Tk's start-up
 *	script requires) registered with the package mechanism by name, so
 *	that their first require goes straight to the store. Without it the
 *	require falls to the package unknown handlers, which search every
 *	module directory and then glob and source every pkgIndex.tcl on the
 *	auto_path, on disk too: about 5 ms of a start.
 */

#include <tcl.h>

#include "format.h"
#include "launcher.h"

namespace {

/*
 * For each NAME-VERSION.tm in the store's module directory, the same
 * ifneeded script that Tcl's module loader would have given it.
 */
const char zRegisterModules[] =
    "foreach f [glob -nocomplain -directory"
    " [file join [file dirname $tcl_library] tcl8 8.5] *.tm] {\n"
    "    if {[regexp {^([_[:alpha:]][_:[:alnum:]]*)-([[:digit:]].*)\\.tm$}"
    " [file tail $f] -> name version]} {\n"
    "\tpackage ifneeded $name $version"
    " [list source -encoding utf-8 $f]\n"
    "    }\n"
    "}\n"
    "unset -nocomplain f name version";

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_RegisterModules --
 *
 *	Registers the modules of the built-in store with the package
 *	mechanism. Must run after Tcl_Init has set up the module loader.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	"package ifneeded" scripts for the store's modules.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_RegisterModules(Tcl_Interp *interp)
{
    Et_GlobalEvalF(interp, "%s", zRegisterModules);
}
