/*
 * scripts.cc --
 *
 *	The launcher's own scripts (the error reporter, the event loop, the
 *	module registration, the stand-ins for ttk.tcl and button.tcl and
 *	the console) are files of the built-in store, compiled in through
 *	the manifest under one directory of the built-in library tree. This
 *	looks them up, and puts a stand-in in the place of a library file.
 */

#include <tcl.h>

#include <string>

#include "builtin.h"
#include "launcher.h"

#ifndef MARLUME_LAUNCHER_LIBDIR
#error "MARLUME_LAUNCHER_LIBDIR must name the launcher's built-in directory"
#endif

/*
 *----------------------------------------------------------------------
 *
 * Et_LauncherScript --
 *
 *	The text of the launcher's script name (a file name such as
 *	"bgerror.tcl") from the built-in store. The store's table must be
 *	built (FilenameHashInit). A missing script is a fault of the build,
 *	which no script could report: the program stops at once.
 *
 * Results:
 *	The text, zero-terminated, for the rest of the process; its size
 *	in bytes, not counting the zero, in *sizePtr when sizePtr is not
 *	NULL.
 *
 * Side effects:
 *	Panics (a message on standard error, then abort) when the store
 *	holds no such script.
 *
 *----------------------------------------------------------------------
 */

extern "C" const char *
Et_LauncherScript(const char *name, int *sizePtr)
{
    std::string key = std::string(MARLUME_LAUNCHER_LIBDIR) + "/" + name;
    const char *text = FindBuiltinFile(key.c_str(), sizePtr);
    if (text == NULL) {
	Tcl_Panic("marlume: the built-in script %s is missing", key.c_str());
    }
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_StandInFor --
 *
 *	Registers the store's file dirName/name again under
 *	dirName/fullName and the launcher's script standIn under
 *	dirName/name, where Tk's scripts source it; the stand-in sources
 *	the full file when it is needed. dirName ends in a slash. Must run
 *	after the store is built and before the file is first sourced.
 *	Does nothing when the store holds no such file.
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
Et_StandInFor(const char *dirName, const char *name, const char *fullName,
	const char *standIn)
{
    std::string dir = dirName;
    int size;
    const char *full = FindBuiltinFile((dir + name).c_str(), &size);
    if (full == NULL) {
	return;
    }
    int standInSize;
    const char *zStandIn = Et_LauncherScript(standIn, &standInSize);
    Et_NewBuiltinFile((dir + fullName).c_str(), full, size);
    Et_NewBuiltinFile((dir + name).c_str(), zStandIn, standInSize);
}
