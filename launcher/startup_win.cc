/*
 * startup_win.cc --
 *
 *	The process's set-up on Windows: the words of the command line in
 *	UTF-8 (the C runtime's argv is in the ANSI code page, which mangles
 *	names outside it), the environment, the system encoding from the
 *	store, and the registry and dde packages that a static Tcl has
 *	built in. Windows has no Compose
 *	table and gives a program without a console no standard files to
 *	fill, and its allocator needs no tuning.
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include <shellapi.h>

#include <tcl.h>

#include "launcher.h"

extern "C" {
/* The packages of a static Tcl for Windows (win/tclWinReg.c, tclWinDde.c). */
int Registry_Init(Tcl_Interp *interp);
int Dde_Init(Tcl_Interp *interp);
int Dde_SafeInit(Tcl_Interp *interp);
}

/*
 *----------------------------------------------------------------------
 *
 * AttachParentConsole --
 *
 *	A program of the GUI subsystem starts without standard output and
 *	error: when it has none and was started from a console (cmd.exe),
 *	writes to them go to that console, so that --help, --version and
 *	the command-line errors are seen. Standard files that the starter
 *	gave (a pipe, a file, Wine's descriptors) are kept.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	May attach the process to its parent's console and reopen stdout
 *	and stderr on it.
 *
 *----------------------------------------------------------------------
 */

static void
AttachParentConsole(void)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    bool noOut = out == NULL || out == INVALID_HANDLE_VALUE;
    bool noErr = err == NULL || err == INVALID_HANDLE_VALUE;
    if ((!noOut && !noErr) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
	return;
    }
    if (noOut) {
	freopen("CONOUT$", "w", stdout);
    }
    if (noErr) {
	freopen("CONOUT$", "w", stderr);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ProcessInit --
 *
 *	Gives standard output and error the parent's console when there
 *	are none (AttachParentConsole), and replaces the command line's
 *	words with those of the wide command line (CommandLineToArgvW),
 *	converted to UTF-8.
 *
 * Results:
 *	*argcPtr and *argvPtr; left as they were when the wide command
 *	line cannot be had.
 *
 * Side effects:
 *	The new words are allocated for the life of the process; as
 *	AttachParentConsole.
 *
 *----------------------------------------------------------------------
 */

void
Et_ProcessInit(int *argcPtr, char ***argvPtr)
{
    AttachParentConsole();
    int argc;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == NULL) {
	return;
    }
    char **argv = (char **) calloc((size_t) argc + 1, sizeof(char *));
    for (int i = 0; argv != NULL && i < argc; i++) {
	int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL,
		NULL);
	argv[i] = n > 0 ? (char *) malloc((size_t) n) : NULL;
	if (argv[i] == NULL) {
	    LocalFree(wide);
	    return;
	}
	WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argv[i], n, NULL, NULL);
    }
    LocalFree(wide);
    if (argv != NULL) {
	*argcPtr = argc;
	*argvPtr = argv;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ProcessStart --
 *
 *	The set-up once the options are read: none on Windows.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
Et_ProcessStart(void)
{}

/*
 *----------------------------------------------------------------------
 *
 * Et_SetEnv --
 *
 *	Sets an environment variable of the process, replacing its value.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The process environment (and the C runtime's copy of it).
 *
 *----------------------------------------------------------------------
 */

void
Et_SetEnv(const char *name, const char *value)
{
    _putenv_s(name, value);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_PlatformInterpInit --
 *
 *	What Windows needs once the store serves the library. The system
 *	encoding is the ANSI code page (cp1252 and the like), whose file
 *	Tcl looks for while the process starts, before the store is there,
 *	and then falls back to iso8859-1: the encoding directory of the
 *	store goes on the search path and the system encoding is set again
 *	from the environment. Then the registry and dde packages of the
 *	static Tcl become available to package require, as a shared Tcl's
 *	pkgIndex files would make them.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The encoding search path and the system encoding of the process;
 *	two static packages and their package ifneeded scripts in interp.
 *
 *----------------------------------------------------------------------
 */

void
Et_PlatformInterpInit(Tcl_Interp *interp, const char *tclLibrary)
{
    Tcl_Obj *dir = Tcl_NewStringObj(tclLibrary, -1);
    Tcl_AppendToObj(dir, "/encoding", -1);
    Tcl_Obj *path = Tcl_NewListObj(1, &dir);
    Tcl_IncrRefCount(path);
    Tcl_SetEncodingSearchPath(path);
    Tcl_DecrRefCount(path);
    Tcl_DString name;
    Tcl_GetEncodingNameFromEnvironment(&name);
    Tcl_SetSystemEncoding(NULL, Tcl_DStringValue(&name));
    Tcl_DStringFree(&name);

    Tcl_StaticPackage(NULL, "Registry", Registry_Init, NULL);
    Tcl_StaticPackage(NULL, "Dde", Dde_Init, Dde_SafeInit);
    Tcl_Eval(interp,
	    "package ifneeded registry 1.3.5 {load {} Registry}\n"
	    "package ifneeded dde 1.4.4 {load {} Dde}");
}
