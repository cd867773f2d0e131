/*
 * compose.cc --
 *
 *	The launcher's share in libX11's Compose table, which the local
 *	input method reads for compose sequences and dead keys (thousands
 *	of lines for UTF-8 locales).
 *
 *	A per-user cache: with a cache directory named in XCOMPOSECACHE,
 *	libX11 reads a compiled form from there instead of parsing the
 *	file, once the first start has written it; libX11 keeps no cache of
 *	its own for an ordinary user unless that variable is set, and none
 *	for root (it takes no XCOMPOSECACHE from root and writes nothing
 *	for it), so root parses the file on every open.
 *
 *	One input method per display, opened once the first window is up:
 *	Tk opens the input method when it opens a display and then
 *	registers a callback for an input-method server that starts later.
 *	libX11 answers the registration by opening and closing a second
 *	input method and, as that succeeds, calls the callback at once,
 *	which opens a third; without the cache each of the three parses the
 *	table. The launcher defines XOpenIM and
 *	XRegisterIMInstantiateCallback itself, over libX11's (an
 *	executable's definitions come first for the libraries it loads, Tk's
 *	among them). The first open on a display fails at once, and Tk's
 *	registration that follows is kept back; a Tcl timer of no delay,
 *	which fires once the event loop first runs (after the start script
 *	has shown its first window), then calls Tk's callback, and Tk opens
 *	the one input method. Only when that open fails (the server named in
 *	XMODIFIERS not running yet) does the registration go to libX11, so
 *	that a server started later is still taken; every later
 *	registration (Tk's after a server it used went away) goes to libX11
 *	as it comes. The displays seen are the one piece of state this file
 *	keeps.
 */

#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <X11/Xlib.h>
#include <tk.h>

#include "launcher.h"

namespace {

/* What the launcher knows of a display's input method. */
typedef struct ImDisplay {
    Display *display;		/* The display, or NULL for a free record. */
    bool deferred;		/* Its first open is put off: until the
				 * timer fires, opens fail and Tk's
				 * registration is kept. */
    bool kept;			/* A registration is kept in the fields
				 * below. */
    bool opened;		/* The last open succeeded. */
    struct _XrmHashBucketRec *rdb;	/* The kept registration. */
    char *resName;
    char *resClass;
    XIDProc callback;
    XPointer clientData;
} ImDisplay;

/* The displays seen; one in practice (Tk opens more only for toplevels
 * on other screens). A display beyond the table is served by libX11
 * alone. */
ImDisplay imDisplays[8];

typedef XIM (
	*OpenImProc)(Display *, struct _XrmHashBucketRec *, char *, char *);
typedef Bool (*RegisterImProc)(Display *, struct _XrmHashBucketRec *, char *,
	char *, XIDProc, XPointer);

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

/*
 *----------------------------------------------------------------------
 *
 * FindImDisplay --
 *
 *	The record of display in imDisplays.
 *
 * Results:
 *	The record, or NULL when there is none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

ImDisplay *
FindImDisplay(Display *display)
{
    for (ImDisplay &d : imDisplays) {
	if (d.display == display) {
	    return &d;
	}
    }
    return NULL;
}

/*
 *----------------------------------------------------------------------
 *
 * RealRegister --
 *
 *	Hands a registration to libX11's XRegisterIMInstantiateCallback.
 *
 * Results:
 *	libX11's result; False when its function cannot be found.
 *
 * Side effects:
 *	Those of libX11's function: a probe input method opened and
 *	closed, and the callback called at once when that succeeds.
 *
 *----------------------------------------------------------------------
 */

Bool
RealRegister(Display *display, struct _XrmHashBucketRec *rdb, char *resName,
	char *resClass, XIDProc callback, XPointer clientData)
{
    static RegisterImProc registerIm = reinterpret_cast<RegisterImProc>(
	    dlsym(RTLD_NEXT, "XRegisterIMInstantiateCallback"));
    if (registerIm == NULL) {
	return False;
    }
    return registerIm(display, rdb, resName, resClass, callback, clientData);
}

/*
 *----------------------------------------------------------------------
 *
 * OpenDeferred --
 *
 *	The timer that ends a display's deferral: calls the registration
 *	kept back, whose callback (Tk's) opens the input method, and hands
 *	the registration to libX11 when that open fails.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	An input method opened for Tk, or a callback registered with
 *	libX11. Nothing when the interpreter's main window, and with it
 *	Tk's hold on the display, is gone.
 *
 *----------------------------------------------------------------------
 */

void
OpenDeferred(ClientData clientData)
{
    ImDisplay *d = static_cast<ImDisplay *>(clientData);
    d->deferred = false;
    if (!d->kept || Et_Interp == NULL || Tk_MainWindow(Et_Interp) == NULL) {
	return;
    }
    d->kept = false;
    d->opened = false;
    d->callback(d->display, d->clientData, NULL);
    if (!d->opened) {
	RealRegister(d->display, d->rdb, d->resName, d->resClass, d->callback,
		d->clientData);
    }
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * XOpenIM --
 *
 *	libX11's XOpenIM, except for the first open on a display, which
 *	fails at once and puts the display's opens off until the event
 *	loop first runs (see the head of this file).
 *
 * Results:
 *	The input method, or NULL when none is opened.
 *
 * Side effects:
 *	Those of libX11's XOpenIM. The first open on a display makes its
 *	record in imDisplays and the timer that ends the deferral.
 *
 *----------------------------------------------------------------------
 */

extern "C" XIM
XOpenIM(Display *display, struct _XrmHashBucketRec *rdb, char *resName,
	char *resClass)
{
    static OpenImProc openIm =
	    reinterpret_cast<OpenImProc>(dlsym(RTLD_NEXT, "XOpenIM"));
    ImDisplay *d = FindImDisplay(display);
    if (d == NULL && (d = FindImDisplay(NULL)) != NULL) {
	*d = ImDisplay();
	d->display = display;
	d->deferred = true;
	Tcl_CreateTimerHandler(0, OpenDeferred, d);
    }
    if ((d != NULL && d->deferred) || openIm == NULL) {
	return NULL;
    }
    XIM im = openIm(display, rdb, resName, resClass);
    if (d != NULL) {
	d->opened = im != NULL;
    }
    return im;
}

/*
 *----------------------------------------------------------------------
 *
 * XRegisterIMInstantiateCallback --
 *
 *	libX11's XRegisterIMInstantiateCallback, except for a registration
 *	on a display whose opens are put off: the first such one is kept
 *	for the timer that ends the deferral (see the head of this file).
 *
 * Results:
 *	True when the registration is kept; libX11's result otherwise.
 *
 * Side effects:
 *	Those of libX11's function when it is called; or the registration
 *	kept in the display's record.
 *
 *----------------------------------------------------------------------
 */

extern "C" Bool
XRegisterIMInstantiateCallback(Display *display, struct _XrmHashBucketRec *rdb,
	char *resName, char *resClass, XIDProc callback, XPointer clientData)
{
    ImDisplay *d = FindImDisplay(display);
    if (d != NULL && d->deferred && !d->kept) {
	d->kept = true;
	d->rdb = rdb;
	d->resName = resName;
	d->resClass = resClass;
	d->callback = callback;
	d->clientData = clientData;
	return True;
    }
    return RealRegister(display, rdb, resName, resClass, callback, clientData);
}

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
