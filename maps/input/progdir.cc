/*
 * progdir.cc --
 *
 *	The program's place among the files on Linux: its directory, where
 *	the build tree keeps the default land mask beside it, and the names
 *	the netCDF library takes, which are the paths themselves.
 */

#include "input/internal.h"

#include <unistd.h>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * ProgramDir --
 *
 *	Finds the directory of the program's real path
 *	(/proc/self/exe).
 *
 * Results:
 *	The directory, or "." when it cannot be read.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
ProgramDir()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
	exe[n] = '\0';
	dir = exe;
	dir = dir.substr(0, dir.find_last_of('/'));
    }
    return dir;
}

/*
 *----------------------------------------------------------------------
 *
 * LibraryPath --
 *
 *	Names the file `path` for the netCDF library.
 *
 * Results:
 *	`path`.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
LibraryPath(const std::string &path)
{
    return path;
}

} // namespace maps
