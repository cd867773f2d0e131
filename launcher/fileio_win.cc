/*
 * fileio_win.cc --
 *
 *	The native commands' file access on Windows (fileio.h): names are
 *	UTF-8 and go to the wide API, so that a name outside the ANSI code
 *	page is reached; descriptors are binary and not inherited. A file
 *	replaces another through MoveFileExW, since rename does not
 *	replace on Windows.
 */

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <windows.h>

#include <tcl.h>

#include "fileio.h"
#include "imaging.h"
#include "nativepath.h"

namespace {

/*
 *----------------------------------------------------------------------
 *
 * Wide --
 *
 *	A UTF-8 name in UTF-16, for the wide API.
 *
 * Results:
 *	The name; empty when utf8 is not valid UTF-8.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::wstring
Wide(const char *utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, NULL,
	    0);
    if (n <= 0) {
	return std::wstring();
    }
    std::wstring wide((size_t) n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], n);
    wide.resize((size_t) n - 1);
    return wide;
}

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
InfoFromStat(const struct _stat64 *st, Et_FileInfo *info)
{
    bool dir = (st->st_mode & _S_IFMT) == _S_IFDIR;
    info->kind = (st->st_mode & _S_IFMT) == _S_IFREG ? ET_FILE_REGULAR
	    : dir				     ? ET_FILE_DIRECTORY
						     : ET_FILE_OTHER;
    info->kindName = dir			  ? "a directory"
	    : (st->st_mode & _S_IFMT) == _S_IFCHR ? "a character device"
						  : NULL;
    info->size = (long long) st->st_size;
    return 0;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * Et_FileInfoOf, Et_FileInfoOfOpen --
 *
 *	What path, or the open descriptor fd, stands for.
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
    struct _stat64 st;
    std::wstring wide = Wide(path);
    if (wide.empty()) {
	errno = ENOENT;
	return -1;
    }
    /* _wstat64 refuses a directory named with a trailing separator. */
    while (wide.size() > 1 && (wide.back() == L'/' || wide.back() == L'\\')
	    && wide[wide.size() - 2] != L':') {
	wide.pop_back();
    }
    return _wstat64(wide.c_str(), &st) == 0 ? InfoFromStat(&st, info) : -1;
}

int
Et_FileInfoOfOpen(int fd, Et_FileInfo *info)
{
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 ? InfoFromStat(&st, info) : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_OpenRead --
 *
 *	Opens path for reading, in binary mode.
 *
 * Results:
 *	The descriptor, or -1 with errno set.
 *
 * Side effects:
 *	A descriptor, not inherited by child processes.
 *
 *----------------------------------------------------------------------
 */

int
Et_OpenRead(const char *path)
{
    return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_CreateExclusive --
 *
 *	Creates path as a new file open for writing, in binary mode; a
 *	name that exists is never opened.
 *
 * Results:
 *	The descriptor, or -1 with errno set (EEXIST for a name taken).
 *
 * Side effects:
 *	The new file.
 *
 *----------------------------------------------------------------------
 */

int
Et_CreateExclusive(const char *path)
{
    return _wopen(Wide(path).c_str(),
	    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
	    _S_IREAD | _S_IWRITE);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_SyncFile --
 *
 *	Writes the file's data through to the disk (_commit).
 *
 * Results:
 *	0 or -1 with errno set.
 *
 * Side effects:
 *	As _commit.
 *
 *----------------------------------------------------------------------
 */

int
Et_SyncFile(int fd)
{
    return _commit(fd);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_ReplaceFile --
 *
 *	Renames from to to, replacing a file to that exists, with the
 *	rename written through before the call returns.
 *
 * Results:
 *	0, or -1 with errno set from the system's error.
 *
 * Side effects:
 *	As MoveFileExW.
 *
 *----------------------------------------------------------------------
 */

int
Et_ReplaceFile(const char *from, const char *to)
{
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
		MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
	return 0;
    }
    DWORD code = GetLastError();
    errno = code == ERROR_ACCESS_DENIED	      ? EACCES
	    : code == ERROR_FILE_NOT_FOUND    ? ENOENT
	    : code == ERROR_PATH_NOT_FOUND    ? ENOENT
	    : code == ERROR_SHARING_VIOLATION ? EACCES
	    : code == ERROR_DISK_FULL	      ? ENOSPC
					      : EIO;
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_RemoveFile, Et_ProcessId --
 *
 *	_wunlink and _getpid.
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
Et_RemoveFile(const char *path)
{
    return _wunlink(Wide(path).c_str());
}

int
Et_ProcessId(void)
{
    return _getpid();
}

/*
 *----------------------------------------------------------------------
 *
 * Et_IsAbsolute --
 *
 *	Whether a native name is absolute: a drive letter, colon and
 *	separator ("C:/", "C:\\"), or two separators (\\server\share).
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
    auto separator = [&](size_t i) {
	return i < path.size() && (path[i] == '/' || path[i] == '\\');
    };
    if (path.size() >= 3 && path[1] == ':' && separator(2)) {
	char c = path[0];
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    return separator(0) && separator(1);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DirectoryOf --
 *
 *	The directory part of path, as Tcl's file dirname gives it: "."
 *	for a bare name, the root ("/", "C:/") for a name at a root,
 *	"C:" for a name relative to a drive. Slash and backslash both
 *	separate.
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
    size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash < drive) {
	return drive ? path.substr(0, 2) : ".";
    }
    size_t end = path.find_last_not_of("/\\", slash);
    if (end == std::string::npos || end < drive) {
	return path.substr(0, drive) + "/";
    }
    return path.substr(0, end + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * Et_BaseNameOf --
 *
 *	The last part of path, after its last slash, backslash or drive.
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
    size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash < drive) {
	return path.substr(drive);
    }
    return path.substr(slash + 1);
}

/*
 *----------------------------------------------------------------------
 *
 * SystemReason --
 *
 *	The C library's text for an error number, begun in lower case as
 *	Tcl writes it ("permission denied").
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
    if (strerror_s(buffer, sizeof buffer, error) != 0) {
	return "error " + std::to_string(error);
    }
    std::string text = buffer;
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
 *	The file name that name's text stands for, in UTF-8, without
 *	normalisation; with absolute set, a name that is not absolute (no
 *	drive and root, no \\server\share) is put under the working
 *	directory.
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
    /* Tcl's own form is UTF-8 but for the zero byte, which no name has. */
    std::string native = Tcl_GetString(name);
    if (absolute && !native.empty()
	    && Tcl_GetPathType(native.c_str()) != TCL_PATH_ABSOLUTE) {
	Tcl_Obj *full = Tcl_FSGetNormalizedPath(NULL, name);
	if (full != NULL) {
	    native = Tcl_GetString(full);
	}
    }
    return native;
}
