/*
 * pathrules.cc --
 *
 *	How the output directory's path is read on Linux: parts between
 *	slashes, from the root "/" or the current directory.
 */

#include "output/output.h"

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * PathRootLength --
 *
 *	Measures the root that begins `path`: "/" for an absolute path.
 *
 * Results:
 *	1 for an absolute path, 0 for a relative one.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

size_t
PathRootLength(const std::string &path)
{
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

/*
 *----------------------------------------------------------------------
 *
 * IsPathSeparator --
 *
 *	Tells whether `c` separates the parts of a path.
 *
 * Results:
 *	true for '/'.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsPathSeparator(char c)
{
    return c == '/';
}

} // namespace maps
