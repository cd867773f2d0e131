/*
 * progdir_win.cc --
 *
 *	The program's place among the files on Windows: its directory,
 *	where the default land mask lies beside marlume-maps.exe, and the
 *	names the netCDF library takes, which it reads in the ANSI code
 *	page: a path outside that code page is given by its short (8.3)
 *	form, which is ASCII.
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

namespace {

/*
 *----------------------------------------------------------------------
 *
 * ToAnsi --
 *
 *	Converts a wide path to the ANSI code page, if every character
 *	has its own code there.
 *
 * Results:
 *	true with the path in *out; false when a character is missing.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
ToAnsi(const std::wstring &wide, std::string *out)
{
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1,
	    nullptr, 0, nullptr, &lost);
    if (n <= 0 || lost) {
	return false;
    }
    std::vector<char> buf(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1,
	    buf.data(), n, nullptr, &lost);
    *out = buf.data();
    return !lost;
}

/*
 *----------------------------------------------------------------------
 *
 * ShortPath --
 *
 *	The short (8.3) form of an existing path.
 *
 * Results:
 *	The path, or "" when there is none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::wstring
ShortPath(const std::wstring &wide)
{
    DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) {
	return std::wstring();
    }
    std::vector<wchar_t> buf(n);
    if (GetShortPathNameW(wide.c_str(), buf.data(), n) == 0) {
	return std::wstring();
    }
    return buf.data();
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * LibraryPath --
 *
 *	Names the file `path` (UTF-8) for the netCDF library, which reads
 *	names in the ANSI code page: the path in that code page when it
 *	has every character, else the short form of the file, or of its
 *	directory followed by its name for a file yet to be made.
 *
 * Results:
 *	The name; `path` itself when none of these exists, for the library
 *	to report the file missing.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
LibraryPath(const std::string &path)
{
    std::wstring wide = marlume_wide(path);
    std::string ansi;
    if (ToAnsi(wide, &ansi)) {
	return ansi;
    }
    std::wstring shortPath = ShortPath(wide);
    if (!shortPath.empty() && ToAnsi(shortPath, &ansi)) {
	return ansi;
    }
    size_t slash = wide.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
	std::wstring dir = ShortPath(wide.substr(0, slash + 1));
	if (!dir.empty() && ToAnsi(dir + wide.substr(slash + 1), &ansi)) {
	    return ansi;
	}
    }
    return path;
}

} // namespace maps
