/*
 * main.cc --
 *
 *	Process entry and interpreter start-up. Points Tcl and Tk at their
 *	library directories (which exist only inside the executable), makes
 *	the one interpreter, checks the Tcl library's version, hands the
 *	command line to the scripts, installs the built-in file store, the
 *	message box and the last-resort error reporter, starts Tcl and Tk,
 *	registers the console script, sources the main script and serves
 *	events until the program ends.
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <tk.h>

#include "builtin.h"
#include "format.h"
#include "launcher.h"

#ifndef MARLUME_TCL_LIBDIR
#error "MARLUME_TCL_LIBDIR must name the built-in Tcl library directory"
#endif
#ifndef MARLUME_TK_LIBDIR
#error "MARLUME_TK_LIBDIR must name the built-in Tk library directory"
#endif
#ifndef MARLUME_TCL_REQUIRED
#define MARLUME_TCL_REQUIRED TCL_VERSION
#endif

/* Build-time constants. */
static const char tclLibrary[] = MARLUME_TCL_LIBDIR;
static const char tkLibrary[] = MARLUME_TK_LIBDIR;
static const char requiredTclVersion[] = MARLUME_TCL_REQUIRED;
static const char frameworkVersion[] = "3.11";
static const char consoleName[] = "builtin:/console.tcl";

/* The console script (zEtConsole) and the application icon (zEtIcon). */
#include "console_text.inc"
#include "icon_data.inc"

Tcl_Interp *Et_Interp = NULL;

/*
 * The last-resort error reporter. Tk's error dialog takes the error when
 * it can; otherwise the message box shows the stack trace (or the bare
 * message) and the process ends.
 */
static const char zBgerror[] =
    "proc Et_Bgerror err {\n"
    "    global errorInfo\n"
    "    if {[info exists errorInfo]} {\n"
    "        set trace $errorInfo\n"
    "    } else {\n"
    "        set trace {}\n"
    "    }\n"
    "    if {[catch {bgerror $err}] == 0} {\n"
    "        return\n"
    "    }\n"
    "    if {$trace ne {}} {\n"
    "        set text $trace\n"
    "    } else {\n"
    "        set text $err\n"
    "    }\n"
    "    if {[catch {Et_MessageBox Error $text}]} {\n"
    "        puts stderr $text\n"
    "    }\n"
    "    exit\n"
    "}\n";

/*
 *----------------------------------------------------------------------
 * DefineErrorPath --
 *	Creates Et_MessageBox and defines Et_Bgerror in interp.
 *----------------------------------------------------------------------
 */
static void
DefineErrorPath(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "Et_MessageBox", Et_MessageBox, NULL, NULL);
    Tcl_Eval(interp, zBgerror);
}

/*
 *----------------------------------------------------------------------
 * RequireTclVersion --
 *	Demands the Tcl library's major and minor version to equal the one
 *	the launcher is built against ("8.6" is met by 8.6.x only).
 * Results:
 *	TCL_OK or TCL_ERROR.
 *----------------------------------------------------------------------
 */
static int
RequireTclVersion(Tcl_Interp *interp)
{
    std::string range = requiredTclVersion;
    size_t dot = range.find('.');
    int minor = dot == std::string::npos ? 0 : atoi(range.c_str() + dot + 1);
    range += "-" + range.substr(0, dot) + "." + std::to_string(minor + 1);
    Tcl_Obj *req = Tcl_NewStringObj(range.c_str(), -1);
    Tcl_IncrRefCount(req);
    int code = Tcl_PkgRequireProc(interp, "Tcl", 1, &req, NULL);
    Tcl_DecrRefCount(req);
    return code;
}

/*
 *----------------------------------------------------------------------
 * Et_DoInit --
 *	Sets up the interpreter in a fixed order: the store and its
 *	commands before Tcl and Tk look for their scripts, the error
 *	reporter before the first step that can fail.
 * Results:
 *	0 when the main script ran to its end without error; 1 after a
 *	failure was reported through Et_Bgerror.
 *----------------------------------------------------------------------
 */
static int
Et_DoInit(Tcl_Interp *interp)
{
    Et_FilesystemInit();
    FilenameHashInit();
    Tcl_CreateObjCommand(interp, "Et_NewBuiltinFile", Et_NewBuiltinFileCmd, NULL, NULL);
    Tcl_CreateCommand(interp, "source", Et_Source, NULL, NULL);
    Et_Interp = interp;
    Tcl_SetVar(interp, "tcl_library", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_libPath", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TCL_LIBRARY", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tk_library", tkLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TK_LIBRARY", tkLibrary, TCL_GLOBAL_ONLY);
    DefineErrorPath(interp);

    if (Tcl_Init(interp) == TCL_ERROR) {
	goto failed;
    }
    Et_GlobalEvalF(interp, "set dir $tcl_library;source $dir/tclIndex;unset dir");
    Et_DeferTtk();
    if (Tk_Init(interp) == TCL_ERROR) {
	goto failed;
    }
    Tcl_StaticPackage(interp, "Tk", Tk_Init, NULL);
    Et_GlobalEvalF(interp, "set dir $tk_library;source $dir/tclIndex;unset dir");
    Et_GlobalEvalF(interp, "catch {wm iconphoto . -default"
	    " [image create photo -format gif -data \"%q\"]}", zEtIcon);

    Tcl_LinkVar(interp, "Et_EvalTrace", (char *) &Et_EvalTrace, TCL_LINK_BOOLEAN);
    Tcl_SetVar(interp, "et_version", frameworkVersion, TCL_GLOBAL_ONLY);
    Et_NewBuiltinFile(consoleName, zEtConsole, (int) sizeof(zEtConsole));

    if (Et_EvalF(interp, "source \"%q\"", Et_MainScript) == TCL_OK) {
	return 0;
    }

failed:
    Et_EvalF(interp, "Et_Bgerror \"%q\"", Tcl_GetStringResult(interp));
    return 1;
}

/*
 *----------------------------------------------------------------------
 * Et_Local_Init --
 *	Creates the interpreter, checks the Tcl version, sets the argument
 *	variables, runs Et_DoInit and then the event loop.
 * Results:
 *	0 once the event-loop script has returned; 1 after a version
 *	mismatch whose report returned.
 *----------------------------------------------------------------------
 */
static int
Et_Local_Init(int argc, char **argv)
{
    /* Ends the process when the main window goes; serves events. */
    static const char zWaitForever[] =
	"bind . <Destroy> {+if {\"%W\"==\".\"} exit}\n"
	"while 1 {vwait forever}";

    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (RequireTclVersion(interp) != TCL_OK) {
	DefineErrorPath(interp);
	Et_EvalF(interp, "Et_Bgerror \"Tcl header version (%s) does not match "
		" Tcl library ($tcl_version)\"", requiredTclVersion);
	Tcl_DeleteInterp(interp);
	return 1;
    }

    char *args = Tcl_Merge(argc - 1, (const char *const *) argv + 1);
    Tcl_SetVar(interp, "argv", args, TCL_GLOBAL_ONLY);
    Tcl_Free(args);
    char count[24];
    snprintf(count, sizeof count, "%d", argc - 1);
    Tcl_SetVar(interp, "argc", count, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", argv[0], TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);

    Et_DoInit(interp);
    Tcl_Eval(interp, zWaitForever);
    return 0;
}

/*
 *----------------------------------------------------------------------
 * Et_Init --
 *	Points TCL_LIBRARY and TK_LIBRARY at the built-in library
 *	directories, replacing what the user set, and starts up.
 * Results:
 *	0.
 *----------------------------------------------------------------------
 */
extern "C" int
Et_Init(int argc, char **argv)
{
    setenv("TCL_LIBRARY", tclLibrary, 1);
    setenv("TK_LIBRARY", tkLibrary, 1);
    Et_ComposeCacheInit();
    Et_Local_Init(argc, argv);
    return 0;
}

/*
 *----------------------------------------------------------------------
 * main --
 *	Process entry.
 * Results:
 *	The exit status: 1 if Et_Init failed, else 0. The process normally
 *	ends earlier, inside Tcl's exit.
 *----------------------------------------------------------------------
 */
int
main(int argc, char **argv)
{
    return Et_Init(argc, argv) != 0 ? 1 : 0;
}
