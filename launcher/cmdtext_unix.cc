/*
 * cmdtext_unix.cc --
 *
 *	The words of the command line as Tcl text, on Linux. The system
 *	gives its words as bytes in the locale's encoding; Tcl holds text.
 *	Each word is
 *	read in the system encoding, as tclsh reads its own, so that Tcl
 *	writes a file name back as the same bytes when it opens the file.
 *
 *	A name that the system encoding cannot read and write back
 *	unchanged (a byte that is not UTF-8 under a UTF-8 locale) has no
 *	Tcl text that reaches it: Tcl would open another file. For the
 *	--data directory, where the program knows the word is a directory,
 *	the launcher opens the directory and gives the scripts the kernel's
 *	name for the open descriptor, /proc/self/fd/N, below which the same
 *	files are found.
 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <tcl.h>

#include "cmdtext.h"


/*
 *----------------------------------------------------------------------
 *
 * Et_ArgText --
 *
 *	Reads bytes in the system encoding as Tcl text.
 *
 * Results:
 *	The text, in Tcl's internal form.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Et_ArgText(const char *bytes)
{
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(NULL, bytes, -1, &ds);
    std::string text(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * WritesBack --
 *
 *	Tells whether text, written in the system encoding as Tcl writes
 *	the file names it opens, gives bytes again.
 *
 * Results:
 *	true when it does.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static bool
WritesBack(const std::string &text, const char *bytes)
{
    Tcl_DString ds;
    Tcl_UtfToExternalDString(NULL, text.data(), (int) text.size(), &ds);
    bool same = (size_t) Tcl_DStringLength(&ds) == strlen(bytes)
	    && memcmp(Tcl_DStringValue(&ds), bytes, strlen(bytes)) == 0;
    Tcl_DStringFree(&ds);
    return same;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DataPath --
 *
 *	Finds the path by which the scripts reach the directory dir (the
 *	bytes of --data), whose text is name: name itself when Tcl writes
 *	it back as dir; otherwise /proc/self/fd/N of the directory, opened
 *	here. The descriptor is left to children too (no close-on-exec),
 *	so that the path names the same directory in a program the scripts
 *	start.
 *
 * Results:
 *	true with *path set; false, with a message on standard error, when
 *	the directory cannot be opened or /proc does not serve it.
 *
 * Side effects:
 *	May open a descriptor that stays open for the life of the process.
 *
 *----------------------------------------------------------------------
 */

bool
Et_DataPath(const char *dir, const std::string &name, std::string *path)
{
    if (WritesBack(name, dir)) {
	*path = name;
	return true;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
	fprintf(stderr, "marlume: cannot open the --data directory %s: %s\n",
		dir, strerror(errno));
	return false;
    }
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    struct stat opened, seen;
    if (fstat(fd, &opened) != 0 || stat(proc.c_str(), &seen) != 0
	    || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
	close(fd);
	fprintf(stderr,
		"marlume: the name of the --data directory is not valid in"
		" the locale's encoding (%s), and without /proc it cannot be"
		" reached otherwise: %s\n",
		Tcl_GetEncodingName(NULL), dir);
	return false;
    }
    /*
     * Tcl opens a path by its text as given only once it knows that the
     * working directory is a native one; until then it opens the
     * path's normalized form, in which the link is resolved to the very
     * name it stands for. Asking for the working directory tells it.
     */
    Tcl_Obj *cwd = Tcl_FSGetCwd(NULL);
    if (cwd != NULL) {
	Tcl_DecrRefCount(cwd);
    }
    *path = proc;
    return true;
}
