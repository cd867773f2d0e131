/*
 * switch_win.cc --
 *
 *	How a unit of the set is pointed at a new version on Windows, which
 *	has neither symbolic links that every program follows nor an atomic
 *	exchange of two names.  A unit is a plain directory; the switch
 *	renames the old directory aside (.<base>.<stamp>.link) and the new
 *	version into the unit's name, each rename atomic.  Between the two
 *	renames the unit's name is missing for a moment, never half
 *	written: a reader finds the old unit whole, no unit, or the new one
 *	whole, and the journal, in place before the first rename, makes the
 *	set read as being updated meanwhile.  A run killed between the two
 *	is completed by the next one's roll forward (the version still
 *	under its own name); once switched, a version has no name of its
 *	own, which the roll forward takes as done (SwitchedWithoutVersion).
 *	A unit whose files a program holds open without delete sharing
 *	cannot be renamed: the switch fails, and the run changes nothing.
 */

#include "output/output.h"
#include "output/setdirs.h"

#include <cerrno>
#include <cstring>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * SwitchLinkAt --
 *
 *	Puts the version `version` in the directory `dirFd` in the place
 *	of the unit `base`: renamed into the free name, or, over a unit
 *	there, after the unit is renamed to `aside`.
 *
 * Results:
 *	true; false with a message naming `shown`, the unit, in *err, and
 *	nothing changed then.
 *
 * Side effects:
 *	Renames the unit aside and the version into its place.
 *
 *----------------------------------------------------------------------
 */

bool
SwitchLinkAt(int dirFd, const std::string &base, const std::string &version,
	const std::string &aside, UnitWas was, const std::string &shown,
	std::string *err)
{
    if (was == kUnitLink) {
	*err = shown + ": cannot replace a symbolic link on this system";
	return false;
    }
    if (was == kUnitPlainDir
	    && renameat2(dirFd, base.c_str(), dirFd, aside.c_str(),
		       RENAME_NOREPLACE)
		    != 0) {
	*err = shown + ": cannot replace: " + std::strerror(errno)
		+ " (is a file in it open in another program?)";
	return false;
    }
    if (renameat2(dirFd, version.c_str(), dirFd, base.c_str(), RENAME_NOREPLACE)
	    != 0) {
	int code = errno;
	if (was == kUnitPlainDir) {
	    renameat2(dirFd, aside.c_str(), dirFd, base.c_str(),
		    RENAME_NOREPLACE);
	}
	*err = shown + ": cannot replace: " + std::strerror(code);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * UnswitchAt --
 *
 *	Takes a unit switched by SwitchLinkAt back: the new version
 *	renamed back to `version`, and the old unit, when there was one,
 *	from `aside` into its name.
 *
 * Results:
 *	true when the unit is as it was.
 *
 * Side effects:
 *	Renames.
 *
 *----------------------------------------------------------------------
 */

bool
UnswitchAt(int dirFd, const std::string &base, const std::string &version,
	const std::string &aside, UnitWas was, const std::string &)
{
    if (renameat2(dirFd, base.c_str(), dirFd, version.c_str(), RENAME_NOREPLACE)
	    != 0) {
	return false;
    }
    return was != kUnitPlainDir
	    || renameat2(dirFd, aside.c_str(), dirFd, base.c_str(),
		       RENAME_NOREPLACE)
	    == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * SwitchedWithoutVersion --
 *
 *	Tells whether the unit `base` was switched to `version`, whose
 *	directory is not there under its own name: it is when the unit is
 *	a directory, the version renamed into it.
 *
 * Results:
 *	true when the unit is a directory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
SwitchedWithoutVersion(int dirFd, const std::string &base, const std::string &)
{
    struct stat st;
    return fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
	    && S_ISDIR(st.st_mode);
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::StagedPath --
 *
 *	Names the file `relPath` in the new version of its unit, for a
 *	library that creates its files by name: the version's path as
 *	Windows finds it from the version's open directory.  Safe to call
 *	from any thread once Begin has returned.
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
    if (!u) {
	return std::string();
    }
    std::string dir = marlume_fd_path(u->versionFd);
    if (dir.empty()) {
	*err = Path(relPath) + ": cannot find the staged version";
	return std::string();
    }
    return dir + "\\" + file;
}

} // namespace maps
