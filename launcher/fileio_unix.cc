/*
 * fileio_unix.cc --
 *
 *	The native commands' file access on Linux (fileio.h): POSIX calls
 *	on the bytes of the name. Reads never block, so that a FIFO or a
 *	device cannot stall the program; new files are never opened
 *	through a link.
 */

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tcl.h>

#include "fileio.h"
#include "imaging.h"
#include "nativepath.h"

namespace {

/* What the file types other than a regular file are called. */
typedef struct FileKindName {
    mode_t type;
    const char *name;
} FileKindName;

const FileKindName fileKindNames[] = {
    {S_IFDIR, "a directory"},
    {S_IFIFO, "a FIFO"},
    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},
    {S_IFSOCK, "a socket"},
};

/*
 *----------------------------------------------------------------------
 *
 * InfoFromStat --
 *
 *	Fills an Et_FileInfo from a status record.
 *
 * Results:
 *	0.
 *
 * Side effects:
 *	*info filled.
 *
 *----------------------------------------------------------------------
 */

int
InfoFromStat(const struct stat *st, Et_FileInfo *info)
{
    info->kind = S_ISREG(st->st_mode) ? ET_FILE_REGULAR
	    : S_ISDIR(st->st_mode)    ? ET_FILE_DIRECTORY
				      : ET_FILE_OTHER;
    info->kindName = NULL;
    for (const FileKindName &k : fileKindNames) {
	if ((st->st_mode & S_IFMT) == k.type) {
	    info->kindName = k.name;
	}
    }
    info->size = (long long) st->st_size;
    return 0;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_FileInfoOf, Et_FileInfoOfOpen --
 *
 *	What path (links followed), or the open descriptor fd, stands for.
 *
 * Results:
 *	0 with *info filled; -1 with errno set.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileInfoOf(const char *path, Et_FileInfo *info)
{
    struct stat st;
    return stat(path, &st) == 0 ? InfoFromStat(&st, info) : -1;
}

int
Et_FileInfoOfOpen(int fd, Et_FileInfo *info)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? InfoFromStat(&st, info) : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_OpenRead --
 *
 *	Opens path for reading, without blocking (a FIFO opens at once)
 *	and without making a terminal the controlling one.
 *
 * Results:
 *	The descriptor, or -1 with errno set.
 *
 * Side effects:
 *	A descriptor, closed on exec.
 *
 *----------------------------------------------------------------------
 */

int
Et_OpenRead(const char *path)
{
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_CreateExclusive --
 *
 *	Creates path as a new file open for writing; a name that exists,
 *	even as a dangling link, is never opened.
 *
 * Results:
 *	The descriptor, or -1 with errno set (EEXIST for a name taken).
 *
 * Side effects:
 *	The new file, mode 0666 less the umask.
 *
 *----------------------------------------------------------------------
 */

int
Et_CreateExclusive(const char *path)
{
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
	    0666);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_SyncFile, Et_ReplaceFile, Et_RemoveFile, Et_ProcessId --
 *
 *	fsync, rename (which replaces an existing to), unlink and getpid.
 *
 * Results:
 *	0 or -1 with errno set; the process's number.
 *
 * Side effects:
 *	Those of the calls.
 *
 *----------------------------------------------------------------------
 */

int
Et_SyncFile(int fd)
{
    return fsync(fd);
}

int
Et_ReplaceFile(const char *from, const char *to)
{
    return rename(from, to);
}

int
Et_RemoveFile(const char *path)
{
    return unlink(path);
}

int
Et_ProcessId(void)
{
    return (int) getpid();
}

/*
 *----------------------------------------------------------------------
 *
 * Et_IsAbsolute --
 *
 *	Whether a native name is absolute: begins with a slash.
 *
 * Results:
 *	True when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Et_IsAbsolute(const std::string &path)
{
    return !path.empty() && path[0] == '/';
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DirectoryOf --
 *
 *	The directory part of path, as Tcl's file dirname gives it: "."
 *	for a bare name, "/" for a name at the root.
 *
 * Results:
 *	The directory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Et_DirectoryOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
	return ".";
    }
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_BaseNameOf --
 *
 *	The last part of path, after its last slash.
 *
 * Results:
 *	The name.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Et_BaseNameOf(const std::string &path)
{
    return path.substr(path.find_last_of('/') + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * SystemReason --
 *
 *	The system's text for an error number, begun in lower case as Tcl
 *	writes it ("permission denied").
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
SystemReason(int error)
{
    char buffer[128];
    /* The GNU strerror_r, which returns the text. */
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z'
	    && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
	text[0] = (char) (text[0] - 'A' + 'a');
    }
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_NativeFileName --
 *
 *	The file name that name's text stands for, in the system
 *	encoding, without normalisation; with absolute set, a relative
 *	name is put under the working directory (which Tcl's cd keeps the
 *	process's own).
 *
 * Results:
 *	The name's bytes; empty for an empty name.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Et_NativeFileName(Tcl_Obj *name, bool absolute)
{
    Tcl_DString ds;
    Tcl_UtfToExternalDString(NULL, Tcl_GetString(name), -1, &ds);
    std::string native(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    if (absolute && !native.empty() && native[0] != '/') {
	char *cwd = getcwd(NULL, 0);
	if (cwd != NULL) {
	    native = std::string(cwd) + "/" + native;
	    free(cwd);
	}
    }
    return native;
}
