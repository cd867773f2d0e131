/*
 * pathrules_win.cc --
 *
 *	How the output directory's path is read on Windows: parts between
 *	slashes or backslashes, from a root that is a drive ("C:\"), a
 *	share ("\\server\share\"), the current drive's root ("\") or the
 *	current directory (relative, or "C:" with nothing after it).
 */

#include "output/output.h"

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * PathRootLength --
 *
 *	Measures the root that begins `path`.
 *
 * Results:
 *	Its length: 3 for "C:\", 2 for "C:" alone before a relative
 *	part, the server and share with their separators for a UNC path,
 *	1 for "\" or "/", 0 for a relative path.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

size_t
PathRootLength(const std::string &path)
{
    if (path.size() >= 2 && path[1] == ':') {
	return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsPathSeparator(path[0])
	    && IsPathSeparator(path[1])) {
	size_t at = 2;
	for (int part = 0; part < 2 && at < path.size(); part++) {
	    while (at < path.size() && !IsPathSeparator(path[at])) {
		at++;
	    }
	    at += at < path.size() ? 1 : 0;
	}
	return at;
    }
    return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * IsPathSeparator --
 *
 *	Tells whether `c` separates the parts of a path.
 *
 * Results:
 *	true for '/' and '\'.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace maps
