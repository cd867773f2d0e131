/*
 * startup_win.cc --
 *
 *	The process's set-up on Windows: the words of the command line in
 *	UTF-8 (the C runtime's argv is in the ANSI code page, which mangles
 *	names outside it), the environment, and the registry and dde
 *	packages that a static Tcl has built in. Windows has no Compose
 *	table and gives a program without a console no standard files to
 *	fill, and its allocator needs no tuning.
 */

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
 * Et_ProcessInit --
 *
 *	Replaces the command line's words with those of the wide command
 *	line (CommandLineToArgvW), converted to UTF-8.
 *
 * Results:
 *	*argcPtr and *argvPtr; left as they were when the wide command
 *	line cannot be had.
 *
 * Side effects:
 *	The new words are allocated for the life of the process.
 *
 *----------------------------------------------------------------------
 */

void
Et_ProcessInit(int *argcPtr, char ***argvPtr)
{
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
 * Et_PlatformPackages --
 *
 *	Makes the registry and dde packages of the static Tcl available to
 *	package require, as a shared Tcl's pkgIndex files would.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Two static packages and their package ifneeded scripts in interp.
 *
 *----------------------------------------------------------------------
 */

void
Et_PlatformPackages(Tcl_Interp *interp)
{
    Tcl_StaticPackage(NULL, "Registry", Registry_Init, NULL);
    Tcl_StaticPackage(NULL, "Dde", Dde_Init, Dde_SafeInit);
    Tcl_Eval(interp,
	    "package ifneeded registry 1.3.5 {load {} Registry}\n"
	    "package ifneeded dde 1.4.4 {load {} Dde}");
}
