/*
 * progdir.cc --
 *
 *	The directory of the running program on Linux, where the build
 *	tree keeps the default land mask beside it.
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

} // namespace maps
