/*
 * testdriver.cc --
 *
 *	For testing only: the connection a test harness drives the program
 *	through on every platform (launcher/testdriver.tcl), set up when the
 *	environment asks for it and not otherwise.
 */

#include <stdio.h>

#include <tcl.h>

#include "launcher.h"

/*
 *----------------------------------------------------------------------
 *
 * Et_TestDriverInit --
 *
 *	When the environment variable MARLUME_TEST_DRIVER is set, evaluates
 *	the driver's script and connects to the harness. Must run after
 *	Tcl_Init (the event loop and sockets) and before the main script.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	With the variable set: the namespace etdriver, the connection and
 *	its handler, the two variables gone from the environment; a failure
 *	is written to standard error and the program goes on without the
 *	driver. Without it: none.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_TestDriverInit(Tcl_Interp *interp)
{
    if (Tcl_GetVar2(interp, "env", "MARLUME_TEST_DRIVER", TCL_GLOBAL_ONLY)
	    == NULL) {
	return;
    }
    const char *zDriver = Et_LauncherScript("testdriver.tcl", NULL);
    if (Tcl_EvalEx(interp, zDriver, -1, TCL_EVAL_GLOBAL) != TCL_OK
	    || Tcl_EvalEx(interp, "etdriver::connect", -1, TCL_EVAL_GLOBAL)
		    != TCL_OK) {
	fprintf(stderr, "marlume: %s\n", Tcl_GetStringResult(interp));
	fflush(stderr);
    }
    Tcl_ResetResult(interp);
}
