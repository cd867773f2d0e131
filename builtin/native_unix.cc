/*
 * native_unix.cc --
 *
 *	How the built-in files meet the native file system's rules on
 *	Linux: a normalized path is a key as it stands, and built-in files
 *	carry no modification time (0).
 */

#include "builtin.h"

/*
 *----------------------------------------------------------------------
 *
 * Et_StoreKey --
 *
 *	The part of a normalized path that is looked up in the store: all
 *	of it.
 *
 * Results:
 *	path.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

const char *
Et_StoreKey(const char *path)
{
    return path;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_StoreTime --
 *
 *	The modification time a built-in file or directory reports: none.
 *
 * Results:
 *	0.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

long long
Et_StoreTime(void)
{
    return 0;
}
