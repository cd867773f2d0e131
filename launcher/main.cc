/*
 * main.cc --
 *
 *	Process entry and interpreter start-up. Points Tcl and Tk at their
 *	library directories (which exist only inside the executable), makes
 *	the one interpreter, checks the Tcl library's version, hands the
 *	command line (less the program's own options, launcher/options.cc)
 *	to the scripts, installs the built-in file store, the message box
 *	and the last-resort error reporter, starts Tcl and Tk, registers the
 *	console script, sources the main script and serves events until the
 *	program ends. A failed start ends the process with status 1.
 */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <tk.h>

#include "builtin.h"
#include "format.h"
#include "imaging.h"
#include "launcher.h"
#include "values.h"

#ifndef MARLUME_TCL_LIBDIR
#error "MARLUME_TCL_LIBDIR must name the built-in Tcl library directory"
#endif
#ifndef MARLUME_TK_LIBDIR
#error "MARLUME_TK_LIBDIR must name the built-in Tk library directory"
#endif
#ifndef MARLUME_VERSION
#error "MARLUME_VERSION must give the project's version"
#endif
#ifndef MARLUME_TCL_REQUIRED
#define MARLUME_TCL_REQUIRED TCL_VERSION
#endif

/* Build-time constants. */
static const char tclLibrary[] = MARLUME_TCL_LIBDIR;
static const char tkLibrary[] = MARLUME_TK_LIBDIR;
static const char requiredTclVersion[] = MARLUME_TCL_REQUIRED;
static const char frameworkVersion[] = "3.11";
static const char programVersion[] = MARLUME_VERSION;
static const char consoleName[] = "builtin:/console.tcl";

/* The application icon (zEtIcon, PNG). */
#include "icon_data.inc"

Tcl_Interp *Et_Interp = NULL;

/*
 *----------------------------------------------------------------------
 *
 * DefineErrorPath --
 *
 *	Creates Et_MessageBox and defines Et_Bgerror in interp.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The command Et_MessageBox and the procedure Et_Bgerror in interp; the
 *	script of the latter comes from the store, whose table must be built.
 *
 *----------------------------------------------------------------------
 */

static void
DefineErrorPath(Tcl_Interp *interp)
{
    const char *zBgerror = Et_LauncherScript("bgerror.tcl", NULL);
    Tcl_CreateCommand(interp, "Et_MessageBox", Et_MessageBox, NULL, NULL);
    Tcl_Eval(interp, zBgerror);
}

/*
 *----------------------------------------------------------------------
 *
 * FailedStartExit --
 *
 *	The exit procedure once start-up has failed and the program goes on
 *	(Tk's error dialog took the report): the process still ends with a
 *	failure status, 1 where a script asks for 0.
 *
 * Results:
 *	None: it does not return.
 *
 * Side effects:
 *	Ends the process through Tcl's own exit path.
 *
 *----------------------------------------------------------------------
 */

static void
FailedStartExit(ClientData clientData)
{
    int status = (int) (intptr_t) clientData;
    Tcl_SetExitProc(NULL);
    Tcl_Exit(status == 0 ? 1 : status);
}

/*
 *----------------------------------------------------------------------
 *
 * RequireTclVersion --
 *
 *	Demands the Tcl library's major and minor version to equal the one
 *	the launcher is built against ("8.6" is met by 8.6.x only).
 *
 * Results:
 *	TCL_OK or TCL_ERROR.
 *
 * Side effects:
 *	On failure the interpreter's result says which version was wanted.
 *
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
 *
 * Et_DoInit --
 *
 *	Sets up the interpreter in a fixed order: the store and its
 *	commands before Tcl and Tk look for their scripts, the error
 *	reporter before the first step that can fail.
 *
 * Results:
 *	0 when the main script ran to its end without error; 1 after a
 *	failure was reported through Et_Bgerror.
 *
 * Side effects:
 *	Everything start-up sets up: the store's filesystem, table and
 *	commands, the library variables, the error path, what the platform
 *	needs of the store (Et_PlatformInterpInit), Tcl and Tk with their
 *	auto-load indexes, the module registration and the deferred themed
 *	widgets, the window icon, the trace link, the version variables, the
 *	console file; then whatever the main script does. After a failure the
 *	exit procedure makes the process end with a failure status.
 *
 *----------------------------------------------------------------------
 */

static int
Et_DoInit(Tcl_Interp *interp)
{
    Et_FilesystemInit();
    FilenameHashInit();
    Tcl_CreateObjCommand(interp, "Et_NewBuiltinFile", Et_NewBuiltinFileCmd,
	    NULL, NULL);
    Tcl_CreateCommand(interp, "source", Et_Source, NULL, NULL);
    Et_Interp = interp;
    Tcl_SetVar(interp, "tcl_library", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_libPath", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TCL_LIBRARY", tclLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tk_library", tkLibrary, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TK_LIBRARY", tkLibrary, TCL_GLOBAL_ONLY);
    DefineErrorPath(interp);
    Et_PlatformInterpInit(interp, tclLibrary);

    if (Tcl_Init(interp) == TCL_ERROR) {
	goto failed;
    }
    Et_GlobalEvalF(interp,
	    "set dir $tcl_library;source $dir/tclIndex;unset dir");
    Et_RegisterModules(interp);
    Et_DeferTtk();
    if (Tk_Init(interp) == TCL_ERROR) {
	goto failed;
    }
    Tcl_StaticPackage(interp, "Tk", Tk_Init, NULL);
    Et_ValuesInit(interp);
    Et_ImagingInit(interp);
    Et_GlobalEvalF(interp,
	    "set dir $tk_library;source $dir/tclIndex;unset dir");
    Et_GlobalEvalF(interp,
	    "catch {wm iconphoto . -default"
	    " [image create photo -format png -data \"%q\"]}",
	    zEtIcon);

    Tcl_LinkVar(interp, "Et_EvalTrace", (char *) &Et_EvalTrace,
	    TCL_LINK_BOOLEAN);
    Tcl_SetVar(interp, "et_version", frameworkVersion, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "marlume_version", programVersion, TCL_GLOBAL_ONLY);
    {
	/* The console's registered size counts its terminating zero too. */
	int size;
	const char *zEtConsole = Et_LauncherScript("console.tcl", &size);
	Et_NewBuiltinFile(consoleName, zEtConsole, size + 1);
    }

    if (Et_EvalF(interp, "source \"%q\"", Et_MainScript) == TCL_OK) {
	return 0;
    }

failed:
    Tcl_SetExitProc(FailedStartExit);
    Et_EvalF(interp, "Et_Bgerror \"%q\"", Tcl_GetStringResult(interp));
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_Local_Init --
 *
 *	Creates the interpreter, checks the Tcl version, sets the argument
 *	variables and the options' variables (Et_SetCommandLine), runs
 *	Et_DoInit and then the event loop.
 *
 * Results:
 *	1, the exit status, when the event-loop script has returned (it
 *	only does so with an error, written to standard error), after a
 *	version mismatch whose report returned, or when the --data
 *	directory cannot be reached.
 *
 * Side effects:
 *	Creates the one interpreter, which lives until the process ends
 *	(deleted only after a version mismatch whose report returned or an
 *	unreachable --data directory), and runs start-up and the event loop
 *	in it.
 *
 *----------------------------------------------------------------------
 */

static int
Et_Local_Init(const Et_Options *opts)
{
    Tcl_FindExecutable(opts->argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (RequireTclVersion(interp) != TCL_OK) {
	/* The error reporter's script comes from the store's table. */
	FilenameHashInit();
	DefineErrorPath(interp);
	/* The two blanks before "Tcl library": kept as the interface has it. */
	Et_EvalF(interp,
		"Et_Bgerror \"Tcl header version (%s) does not match "
		" Tcl library ($tcl_version)\"",
		requiredTclVersion);
	Tcl_DeleteInterp(interp);
	return 1;
    }

    if (Et_SetCommandLine(interp, opts) != TCL_OK) {
	Tcl_DeleteInterp(interp);
	return 1;
    }
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);

    Et_DoInit(interp);
    const char *zWaitForever = Et_LauncherScript("waitforever.tcl", NULL);
    if (Tcl_Eval(interp, zWaitForever) != TCL_OK) {
	fprintf(stderr, "marlume: %s\n", Tcl_GetStringResult(interp));
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_Init --
 *
 *	Reads the program's own options (which may end the program at once:
 *	--help, --version, a command-line error), points TCL_LIBRARY and
 *	TK_LIBRARY at the built-in library directories, replacing what the
 *	user set, and starts up.
 *
 * Results:
 *	The exit status when the program ends here rather than inside
 *	Tcl's exit: 0 after --help or --version, 2 after a command-line
 *	error, 1 after a failed start.
 *
 * Side effects:
 *	Once the options are read (so that a failed --help still sees its
 *	closed output), the platform's process set-up (Et_ProcessStart:
 *	on Linux closed standard files given /dev/null, the Compose
 *	cache); sets TCL_LIBRARY and TK_LIBRARY in the process environment;
 *	all the rest through Et_Local_Init.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_Init(int argc, char **argv)
{
    Et_Options opts;
    int status = Et_ParseOptions(argc, argv, &opts);
    if (status >= 0) {
	return status;
    }
    Et_ProcessStart();
    Et_SetEnv("TCL_LIBRARY", tclLibrary);
    Et_SetEnv("TK_LIBRARY", tkLibrary);
    return Et_Local_Init(&opts);
}

/*
 *----------------------------------------------------------------------
 *
 * main --
 *
 *	Process entry.
 *
 * Results:
 *	The exit status that Et_Init returns. A running program ends
 *	earlier, inside Tcl's exit.
 *
 * Side effects:
 *	The platform's set-up of the process before anything else runs
 *	(Et_ProcessInit: the allocator's mapping threshold on Linux, the
 *	words of the command line in UTF-8 on Windows).
 *
 *----------------------------------------------------------------------
 */

int
main(int argc, char **argv)
{
    Et_ProcessInit(&argc, &argv);
    return Et_Init(argc, argv);
}
