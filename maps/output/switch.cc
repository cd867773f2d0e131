/*
 * switch.cc --
 *
 *	How a unit of the set is pointed at a new version on Linux: its
 *	name is a symbolic link, replaced in one rename (a plain directory
 *	of an older run exchanged for the link with RENAME_EXCHANGE), put
 *	back when a later unit's switch fails; and the path through which a
 *	library that creates its files by name writes into a staged
 *	version.  Windows has its own forms in switch_win.cc.
 */

#include "output/output.h"
#include "output/setdirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * SwitchLinkAt --
 *
 *	Points the unit name `base` in the directory `dirFd` at
 *	`version` in one step: a new link made under the name `aside`
 *	(a stale link there from a killed run is replaced) and renamed
 *	into the free name (RENAME_NOREPLACE), over the old link, or
 *	exchanged with a plain directory (RENAME_EXCHANGE), which then
 *	stays under the aside name.
 *
 * Results:
 *	true; false with a message naming `shown`, the unit, in *err, and
 *	nothing changed then.
 *
 * Side effects:
 *	Replaces the unit's name.
 *
 *----------------------------------------------------------------------
 */

bool
SwitchLinkAt(int dirFd, const std::string &base, const std::string &version,
	const std::string &aside, UnitWas was, const std::string &shown,
	std::string *err)
{
    struct stat st;
    if (fstatat(dirFd, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
	    && S_ISLNK(st.st_mode)) {
	unlinkat(dirFd, aside.c_str(), 0);
    }
    if (symlinkat(version.c_str(), dirFd, aside.c_str()) != 0) {
	*err = shown + ": cannot make link: " + std::strerror(errno);
	return false;
    }
    unsigned flags = was == kUnitPlainDir ? RENAME_EXCHANGE
	    : was == kUnitAbsent	  ? RENAME_NOREPLACE
					  : 0;
    int done = renameat2(dirFd, aside.c_str(), dirFd, base.c_str(), flags);
    if (done != 0 && was == kUnitAbsent && errno == EINVAL) {
	/* A file system without the flag: the name was free a moment
	 * ago, under the lock. */
	done = renameat(dirFd, aside.c_str(), dirFd, base.c_str());
    }
    if (done != 0) {
	int code = errno;
	unlinkat(dirFd, aside.c_str(), 0);
	*err = shown + ": cannot replace: " + std::strerror(code);
	if (was == kUnitPlainDir && (code == EINVAL || code == ENOSYS)) {
	    *err = shown
		    + ": cannot replace this directory of an older run "
		      "in one step on this file system; remove it and run "
		      "again";
	}
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * UnswitchAt --
 *
 *	Takes a unit switched by SwitchLinkAt back to what it `was`: the
 *	link to `oldTarget`, no name, or the plain directory exchanged
 *	back from `aside`.
 *
 * Results:
 *	true when the unit is as it was.
 *
 * Side effects:
 *	Replaces the unit's name again.
 *
 *----------------------------------------------------------------------
 */

bool
UnswitchAt(int dirFd, const std::string &baseName, const std::string &,
	const std::string &asideName, UnitWas was, const std::string &oldTarget)
{
    const char *base = baseName.c_str(), *aside = asideName.c_str();
    bool undone = false;
    switch (was) {
    case kUnitAbsent:
	undone = unlinkat(dirFd, base, 0) == 0;
	break;
    case kUnitLink:
	if (symlinkat(oldTarget.c_str(), dirFd, aside) == 0) {
	    undone = renameat(dirFd, aside, dirFd, base) == 0;
	    if (!undone) {
		unlinkat(dirFd, aside, 0);
	    }
	}
	break;
    case kUnitPlainDir:
	undone = renameat2(dirFd, aside, dirFd, base, RENAME_EXCHANGE) == 0;
	if (undone) {
	    unlinkat(dirFd, aside, 0);
	}
	break;
    }
    return undone;
}

/*
 *----------------------------------------------------------------------
 *
 * SwitchedWithoutVersion --
 *
 *	Tells whether the unit `base` was switched to `version` although
 *	no directory of that name is there: never with links, whose
 *	versions keep their names.
 *
 * Results:
 *	false.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
SwitchedWithoutVersion(int, const std::string &, const std::string &)
{
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::StagedPath --
 *
 *	Names the file `relPath` in the new version of its unit by a path
 *	through the version's open descriptor (/proc/self/fd/N/<file>),
 *	for a library that creates its files by name (libnetcdf): the
 *	path reaches the staged version even if the set's directories are
 *	renamed meanwhile.  Safe to call from any thread once Begin has
 *	returned.
 *
 * Results:
 *	The path, or "" with a message in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Staging::StagedPath(const std::string &relPath, std::string *err) const
{
    std::string file;
    const Unit *u = Find(relPath, &file, err);
    return u ? "/proc/self/fd/" + std::to_string(u->versionFd) + "/" + file
	     : std::string();
}

} // namespace maps
