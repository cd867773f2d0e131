/*
 * compose.cc --
 *
 *	A per-user cache for libX11's Compose table. Opening an input
 *	method makes libX11 parse the locale's Compose file (thousands of
 *	lines for UTF-8 locales, twice per start); with a cache directory
 *	named in XCOMPOSECACHE it reads a compiled form from there instead,
 *	once the first start has written it. libX11 keeps no cache of its
 *	own for an ordinary user unless that variable is set.
 */

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * AbsoluteEnv --
 *
 *	The value of environment variable name when it is an absolute
 *	path (relative values are to be ignored, as the XDG base
 *	directory rules say).
 *
 * Results:
 *	The value, or the empty string.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
AbsoluteEnv(const char *name)
{
    const char *value = getenv(name);
    if (value == NULL || value[0] != '/') {
	return std::string();
    }
    return value;
}

/*
 *----------------------------------------------------------------------
 *
 * CacheBase --
 *
 *	The user's cache directory: $XDG_CACHE_HOME, else ~/.cache, with
 *	the home directory from $HOME or else the password database.
 *
 * Results:
 *	An absolute path, or the empty string when there is none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
CacheBase()
{
    std::string base = AbsoluteEnv("XDG_CACHE_HOME");
    if (!base.empty()) {
	return base;
    }
    std::string home = AbsoluteEnv("HOME");
    if (home.empty()) {
	struct passwd *pw = getpwuid(getuid());
	if (pw == NULL || pw->pw_dir == NULL || pw->pw_dir[0] != '/') {
	    return std::string();
	}
	home = pw->pw_dir;
    }
    return home + "/.cache";
}

/*
 *----------------------------------------------------------------------
 *
 * PrivateDirectory --
 *
 *	Makes directory path with mode 0700 unless it exists, and checks
 *	that it is one the user alone can write to: a real directory (not
 *	a symbolic link) owned by the user, without write permission for
 *	group or others. An existing directory keeps its mode.
 *
 * Results:
 *	true when path is such a directory.
 *
 * Side effects:
 *	May create the directory.
 *
 *----------------------------------------------------------------------
 */

bool
PrivateDirectory(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0) {
	/* The umask may have taken bits away; the mode is 0700 exactly. */
	chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
	return false;
    }
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
	    && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeParents --
 *
 *	Makes the missing directories above and including path, each with
 *	mode 0700 (the XDG rules' mode for a cache directory it creates);
 *	directories that exist are left as they are.
 *
 * Results:
 *	true when path is a directory afterwards.
 *
 * Side effects:
 *	May create directories.
 *
 *----------------------------------------------------------------------
 */

bool
MakeParents(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
	return S_ISDIR(st.st_mode);
    }
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0
	    && !MakeParents(path.substr(0, slash))) {
	return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
	return false;
    }
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_ComposeCacheInit --
 *
 *	Gives libX11 a per-user Compose cache when the user has none:
 *	unless XCOMPOSECACHE is set already or the process runs as root
 *	(whose caches would end up shared with, or owned against, other
 *	users), makes <cache>/marlume/compose with mode 0700 and sets
 *	XCOMPOSECACHE to it. Must run before Tk opens the display. Any
 *	failure leaves the environment as it was: the Compose table is then
 *	parsed as without the cache.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	May create directories and set XCOMPOSECACHE.
 *
 *----------------------------------------------------------------------
 */

extern "C" void
Et_ComposeCacheInit(void)
{
    if (getenv("XCOMPOSECACHE") != NULL || getuid() == 0 || geteuid() == 0) {
	return;
    }
    std::string base = CacheBase();
    if (base.empty() || !MakeParents(base)) {
	return;
    }
    std::string own = base + "/marlume";
    std::string compose = own + "/compose";
    if (!PrivateDirectory(own) || !PrivateDirectory(compose)) {
	return;
    }
    setenv("XCOMPOSECACHE", compose.c_str(), 0);
}
