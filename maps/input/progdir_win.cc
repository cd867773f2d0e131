/*
 * progdir_win.cc --
 *
 *	The directory of the running program on Windows, where the
 *	default land mask lies beside marlume-maps.exe.
 */

#include "input/internal.h"

#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * ProgramDir --
 *
 *	Finds the directory of the program's module file
 *	(GetModuleFileNameW), in UTF-8.
 *
 * Results:
 *	The directory, or "." when it cannot be found.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
ProgramDir()
{
    std::vector<wchar_t> exe(32768);
    DWORD n = GetModuleFileNameW(nullptr, exe.data(),
	    static_cast<DWORD>(exe.size()));
    if (n == 0 || n >= exe.size()) {
	return ".";
    }
    std::string path = marlume_utf8(exe.data());
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace maps
