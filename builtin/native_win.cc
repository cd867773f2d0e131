/*
 * native_win.cc --
 *
 *	How the built-in files meet the native file system's rules on
 *	Windows. Tcl normalizes a path that begins at a root to one that
 *	begins with the current drive ("/marlume.builtin/lib" becomes
 *	"C:/marlume.builtin/lib", under Wine "Z:/..."), so the drive is
 *	left out of the lookup. Tcl for Windows takes a modification time
 *	of 0 for "not available" (file mtime fails), so built-in files
 *	report the executable's own: they are as new as the file that
 *	holds them.
 */

#include <windows.h>

#include "builtin.h"

/*
 *----------------------------------------------------------------------
 *
 * Et_StoreKey --
 *
 *	The part of a normalized path that is looked up in the store: the
 *	path after its drive letter and colon when a separator follows
 *	them, else all of it.
 *
 * Results:
 *	A pointer into path.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

const char *
Et_StoreKey(const char *path)
{
    char c = path[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':'
	    && (path[2] == '/' || path[2] == '\\')) {
	return path + 2;
    }
    return path;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_StoreTime --
 *
 *	The modification time a built-in file or directory reports: the
 *	executable's (GetModuleFileNameW), in seconds since 1970.
 *
 * Results:
 *	The time; 1 (never 0) when the executable cannot be asked.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

long long
Et_StoreTime(void)
{
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH + 1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (n == 0 || n > MAX_PATH
	    || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
	return 1;
    }
    /* 100-ns ticks since 1601; 11644473600 s from 1601 to 1970. */
    unsigned long long ticks =
	    ((unsigned long long) data.ftLastWriteTime.dwHighDateTime << 32)
	    | data.ftLastWriteTime.dwLowDateTime;
    long long seconds = (long long) (ticks / 10000000ull) - 11644473600ll;
    return seconds > 0 ? seconds : 1;
}
