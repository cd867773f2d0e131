/*
 * posix.cc --
 *
 *	The POSIX calls of posix.h through the Windows wide API: UTF-8 paths
 *	converted to UTF-16, directory descriptors as C runtime descriptors
 *	on directory handles, errors as errno values.
 */

#include "win/posix.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

/*
 *----------------------------------------------------------------------
 *
 * SetErrno --
 *
 *	Sets errno from a Windows error code.
 *
 * Results:
 *	-1, for the caller to return.
 *
 * Side effects:
 *	Sets errno.
 *
 *----------------------------------------------------------------------
 */

int
SetErrno(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
	errno = ENOENT;
	break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
	errno = EEXIST;
	break;
    case ERROR_DIR_NOT_EMPTY:
	errno = ENOTEMPTY;
	break;
    case ERROR_DIRECTORY:
	errno = ENOTDIR;
	break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
	errno = EACCES;
	break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
	errno = ENOSPC;
	break;
    case ERROR_WRITE_PROTECT:
	errno = EROFS;
	break;
    case ERROR_NOT_SAME_DEVICE:
	errno = EXDEV;
	break;
    default:
	errno = EIO;
	break;
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * HandleOf --
 *
 *	The Windows handle under a C runtime descriptor.
 *
 * Results:
 *	The handle, or INVALID_HANDLE_VALUE.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

HANDLE
HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

/*
 *----------------------------------------------------------------------
 *
 * PathAt --
 *
 *	The wide path of `name` in the directory `dirFd` (AT_FDCWD: the
 *	current one); an absolute `name` stands alone.
 *
 * Results:
 *	The path; empty with errno set when `dirFd` names no directory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::wstring
PathAt(int dirFd, const char *name)
{
    std::wstring w = marlume_wide(name);
    bool absolute = (!w.empty() && (w[0] == L'/' || w[0] == L'\\'))
	    || (w.size() > 1 && w[1] == L':');
    if (dirFd == AT_FDCWD || absolute) {
	return w;
    }
    std::string dir = marlume_fd_path(dirFd);
    if (dir.empty()) {
	errno = EBADF;
	return std::wstring();
    }
    if (std::strcmp(name, ".") == 0) {
	return marlume_wide(dir);
    }
    return marlume_wide(dir) + L"\\" + w;
}

/*
 *----------------------------------------------------------------------
 *
 * FillStat --
 *
 *	Fills *st from an open handle: type, size, modification time to
 *	100 ns, volume serial number and file index.
 *
 * Results:
 *	0, or -1 with errno set.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
FillStat(HANDLE h, struct marlume_stat *st)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
	return SetErrno(GetLastError());
    }
    std::memset(st, 0, sizeof *st);
    DWORD type = GetFileType(h);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
	st->st_mode = _S_IFDIR | 0755;
    } else if (type == FILE_TYPE_DISK) {
	st->st_mode = _S_IFREG | 0644;
    } else if (type == FILE_TYPE_PIPE) {
	st->st_mode = _S_IFIFO;
    } else {
	st->st_mode = _S_IFCHR;
    }
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32)
	    | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = static_cast<long long>(
	    (static_cast<unsigned long long>(info.nFileSizeHigh) << 32)
	    | info.nFileSizeLow);
    unsigned long long t =
	    (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime)
		    << 32)
	    | info.ftLastWriteTime.dwLowDateTime;
    /* From 100 ns since 1601 to the Unix epoch. */
    t -= 116444736000000000ULL;
    st->st_mtim.tv_sec = static_cast<time_t>(t / 10000000ULL);
    st->st_mtim.tv_nsec = static_cast<long>(t % 10000000ULL) * 100;
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * StatPath --
 *
 *	Stats a wide path, without following a reparse point at its last
 *	component when `noFollow`.
 *
 * Results:
 *	0, or -1 with errno set.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
StatPath(const std::wstring &path, struct marlume_stat *st, bool noFollow)
{
    if (path.empty()) {
	return -1;
    }
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING,
	    FILE_FLAG_BACKUP_SEMANTICS
		    | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
	    nullptr);
    if (h == INVALID_HANDLE_VALUE) {
	return SetErrno(GetLastError());
    }
    int r = FillStat(h, st);
    CloseHandle(h);
    return r;
}

/*
 *----------------------------------------------------------------------
 *
 * OpenPath --
 *
 *	Opens a wide path as open(2) would with `flags`: a directory
 *	(O_DIRECTORY) as a handle for the *at calls, held without delete
 *	sharing unless `shareDelete`; a file in binary mode, shared for
 *	reading, writing and deletion as POSIX files are.
 *
 * Results:
 *	The descriptor, or -1 with errno set.
 *
 * Side effects:
 *	May create the file.
 *
 *----------------------------------------------------------------------
 */

int
OpenPath(const std::wstring &path, int flags, bool shareDelete)
{
    if (path.empty()) {
	return -1;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD extra = (flags & O_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    if (flags & O_DIRECTORY) {
	HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
		share | (shareDelete ? FILE_SHARE_DELETE : 0), nullptr,
		OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extra, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
	    return SetErrno(GetLastError());
	}
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(h, &info)
		|| !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
		|| (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
	    CloseHandle(h);
	    errno = ENOTDIR;
	    return -1;
	}
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
	if (fd < 0) {
	    CloseHandle(h);
	}
	return fd;
    }
    int mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = mode == O_WRONLY ? GENERIC_WRITE
	    : mode == O_RDWR	    ? GENERIC_READ | GENERIC_WRITE
				    : GENERIC_READ;
    DWORD create = (flags & O_CREAT) && (flags & O_EXCL) ? CREATE_NEW
	    : (flags & O_CREAT) && (flags & O_TRUNC)	 ? CREATE_ALWAYS
	    : (flags & O_CREAT)				 ? OPEN_ALWAYS
	    : (flags & O_TRUNC)				 ? TRUNCATE_EXISTING
							 : OPEN_EXISTING;
    HANDLE h = CreateFileW(path.c_str(), access, share | FILE_SHARE_DELETE,
	    nullptr, create, FILE_ATTRIBUTE_NORMAL | extra, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
	DWORD code = GetLastError();
	if (code == ERROR_ACCESS_DENIED
		&& (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
		&& GetFileAttributesW(path.c_str())
			!= INVALID_FILE_ATTRIBUTES) {
	    errno = EISDIR;
	    return -1;
	}
	return SetErrno(code);
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
	    (mode == O_WRONLY		     ? _O_WRONLY
			    : mode == O_RDWR ? _O_RDWR
					     : _O_RDONLY)
		    | (flags & O_APPEND));
    if (fd < 0) {
	CloseHandle(h);
	return -1;
    }
    _setmode(fd, _O_BINARY);
    return fd;
}

/*
 *----------------------------------------------------------------------
 *
 * MovePath --
 *
 *	Renames a wide path; over an existing file when `replace`.
 *
 * Results:
 *	0, or -1 with errno set.
 *
 * Side effects:
 *	Renames.
 *
 *----------------------------------------------------------------------
 */

int
MovePath(const std::wstring &from, const std::wstring &to, bool replace)
{
    if (from.empty() || to.empty()) {
	return -1;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(),
		MOVEFILE_WRITE_THROUGH
			| (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
	return SetErrno(GetLastError());
    }
    return 0;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * marlume_wide, marlume_utf8 --
 *
 *	Convert between UTF-8 and UTF-16.
 *
 * Results:
 *	The converted string.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::wstring
marlume_wide(const std::string &utf8)
{
    if (utf8.empty()) {
	return std::wstring();
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
	    static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
	    &w[0], n);
    return w;
}

std::string
marlume_utf8(const wchar_t *wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr,
	    nullptr);
    if (n <= 1) {
	return std::string();
    }
    std::string s(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &s[0], n, nullptr, nullptr);
    return s;
}

/*
 *----------------------------------------------------------------------
 *
 * marlume_fd_path --
 *
 *	The path of what a descriptor is open on, as Windows finds it now
 *	(a directory renamed since is found under its new name).
 *
 * Results:
 *	The UTF-8 path without the "\\?\" prefix, or "" when unknown.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
marlume_fd_path(int fd)
{
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
	return std::string();
    }
    std::vector<wchar_t> buf(1024);
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(),
	    static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n >= buf.size()) {
	buf.resize(n + 1);
	n = GetFinalPathNameByHandleW(h, buf.data(),
		static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= buf.size()) {
	return std::string();
    }
    std::wstring w(buf.data(), n);
    if (w.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
	w = L"\\\\" + w.substr(8);
    } else if (w.compare(0, 4, L"\\\\?\\") == 0) {
	w = w.substr(4);
    }
    return marlume_utf8(w.c_str());
}

/*
 *----------------------------------------------------------------------
 *
 * marlume_stat, marlume_fstat, marlume_open, marlume_access,
 * marlume_unlink, marlume_rename --
 *
 *	stat, fstat, open, access, unlink and rename(2) (which replaces
 *	the target) on UTF-8 paths.
 *
 * Results:
 *	As the POSIX calls.
 *
 * Side effects:
 *	As the POSIX calls.
 *
 *----------------------------------------------------------------------
 */

int
marlume_stat(const char *path, struct marlume_stat *st)
{
    return StatPath(marlume_wide(path), st, false);
}

int
marlume_fstat(int fd, struct marlume_stat *st)
{
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
	errno = EBADF;
	return -1;
    }
    return FillStat(h, st);
}

int
marlume_open(const char *path, int flags, ...)
{
    return OpenPath(marlume_wide(path), flags, false);
}

int
marlume_access(const char *path, int)
{
    if (GetFileAttributesW(marlume_wide(path).c_str())
	    == INVALID_FILE_ATTRIBUTES) {
	return SetErrno(GetLastError());
    }
    return 0;
}

int
marlume_unlink(const char *path)
{
    if (!DeleteFileW(marlume_wide(path).c_str())) {
	return SetErrno(GetLastError());
    }
    return 0;
}

int
marlume_rename(const char *from, const char *to)
{
    return MovePath(marlume_wide(from), marlume_wide(to), true);
}

/*
 *----------------------------------------------------------------------
 *
 * openat, mkdirat, unlinkat, fstatat, renameat, renameat2, linkat --
 *
 *	The *at calls on the path of the directory under `dirFd`.  A
 *	directory opened through a directory descriptor may be renamed
 *	(the version directories of a set are); only the top directory,
 *	opened by path, is held against it.  renameat2 knows
 *	RENAME_NOREPLACE (MoveFileEx without replacing) but not
 *	RENAME_EXCHANGE (EINVAL).
 *
 * Results:
 *	As the POSIX calls.
 *
 * Side effects:
 *	As the POSIX calls.
 *
 *----------------------------------------------------------------------
 */

int
openat(int dirFd, const char *name, int flags, ...)
{
    return OpenPath(PathAt(dirFd, name), flags, dirFd != AT_FDCWD);
}

int
mkdirat(int dirFd, const char *name, int)
{
    std::wstring path = PathAt(dirFd, name);
    if (path.empty()) {
	return -1;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
	return SetErrno(GetLastError());
    }
    return 0;
}

int
unlinkat(int dirFd, const char *name, int flags)
{
    std::wstring path = PathAt(dirFd, name);
    if (path.empty()) {
	return -1;
    }
    BOOL done = (flags & AT_REMOVEDIR) ? RemoveDirectoryW(path.c_str())
				       : DeleteFileW(path.c_str());
    return done ? 0 : SetErrno(GetLastError());
}

int
fstatat(int dirFd, const char *name, struct marlume_stat *st, int flags)
{
    return StatPath(PathAt(dirFd, name), st,
	    (flags & AT_SYMLINK_NOFOLLOW) != 0);
}

int
renameat(int fromFd, const char *from, int toFd, const char *to)
{
    return MovePath(PathAt(fromFd, from), PathAt(toFd, to), true);
}

int
renameat2(int fromFd, const char *from, int toFd, const char *to,
	unsigned flags)
{
    if (flags & RENAME_EXCHANGE) {
	errno = EINVAL;
	return -1;
    }
    return MovePath(PathAt(fromFd, from), PathAt(toFd, to),
	    (flags & RENAME_NOREPLACE) == 0);
}

int
linkat(int fromFd, const char *from, int toFd, const char *to, int)
{
    std::wstring f = PathAt(fromFd, from), t = PathAt(toFd, to);
    if (f.empty() || t.empty()) {
	return -1;
    }
    if (!CreateHardLinkW(t.c_str(), f.c_str(), nullptr)) {
	return SetErrno(GetLastError());
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * symlinkat, readlinkat, readlink --
 *
 *	No symbolic links: the calls fail.
 *
 * Results:
 *	-1 with errno ENOSYS (symlinkat) or EINVAL (not a link).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
symlinkat(const char *, int, const char *)
{
    errno = ENOSYS;
    return -1;
}

ssize_t
readlinkat(int, const char *, char *, size_t)
{
    errno = EINVAL;
    return -1;
}

ssize_t
readlink(const char *, char *, size_t)
{
    errno = EINVAL;
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * fsync, sync_file_range --
 *
 *	fsync flushes a file's buffers to the disk (through a handle
 *	opened again for writing when the descriptor is read-only); a
 *	directory needs none, its entries being in the file system's
 *	journal.  sync_file_range has no counterpart and does nothing.
 *
 * Results:
 *	0, or -1 with errno set.
 *
 * Side effects:
 *	Waits for the disk.
 *
 *----------------------------------------------------------------------
 */

int
fsync(int fd)
{
    HANDLE h = HandleOf(fd);
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) {
	errno = EBADF;
	return -1;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
	return 0;
    }
    if (FlushFileBuffers(h)) {
	return 0;
    }
    HANDLE w = ReOpenFile(h, GENERIC_WRITE,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (w == INVALID_HANDLE_VALUE) {
	return SetErrno(GetLastError());
    }
    BOOL done = FlushFileBuffers(w);
    DWORD code = GetLastError();
    CloseHandle(w);
    return done ? 0 : SetErrno(code);
}

int
sync_file_range(int, long long, long long, unsigned)
{
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * flock --
 *
 *	An exclusive lock on the file (LOCK_EX, LOCK_NB or not, LOCK_UN):
 *	a lock on one byte at 2^62, past any data, as Windows' locks keep
 *	others from reading the bytes locked.
 *
 * Results:
 *	0, or -1 with errno EWOULDBLOCK when another holds it.
 *
 * Side effects:
 *	Takes or releases the lock.
 *
 *----------------------------------------------------------------------
 */

int
flock(int fd, int op)
{
    HANDLE h = HandleOf(fd);
    OVERLAPPED at = {};
    at.OffsetHigh = 0x40000000;
    if (op & LOCK_UN) {
	return UnlockFileEx(h, 0, 1, 0, &at) ? 0 : SetErrno(GetLastError());
    }
    DWORD how = LOCKFILE_EXCLUSIVE_LOCK
	    | ((op & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (!LockFileEx(h, how, 0, 1, 0, &at)) {
	DWORD code = GetLastError();
	if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
	    errno = EWOULDBLOCK;
	    return -1;
	}
	return SetErrno(code);
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * pread, pwrite --
 *
 *	Read or write at an offset.  Unlike POSIX, the descriptor's
 *	offset moves; the converter does not mix them with read or write
 *	on one descriptor.
 *
 * Results:
 *	The bytes read or written, or -1 with errno set.
 *
 * Side effects:
 *	As the POSIX calls.
 *
 *----------------------------------------------------------------------
 */

ssize_t
pread(int fd, void *buf, size_t count, long long offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(
	    static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!ReadFile(HandleOf(fd), buf, want, &got, &at)) {
	DWORD code = GetLastError();
	return code == ERROR_HANDLE_EOF ? 0 : SetErrno(code);
    }
    return static_cast<ssize_t>(got);
}

ssize_t
pwrite(int fd, const void *buf, size_t count, long long offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(
	    static_cast<unsigned long long>(offset) >> 32);
    DWORD put = 0;
    DWORD want = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!WriteFile(HandleOf(fd), buf, want, &put, &at)) {
	return SetErrno(GetLastError());
    }
    return static_cast<ssize_t>(put);
}

/*
 *----------------------------------------------------------------------
 *
 * marlume_gmtime_r, marlume_raise --
 *
 *	gmtime_r; raise with SIGKILL and SIGSTOP as posix.h says.
 *
 * Results:
 *	As the POSIX calls.
 *
 * Side effects:
 *	raise may end the process or stop the thread.
 *
 *----------------------------------------------------------------------
 */

struct tm *
marlume_gmtime_r(const time_t *t, struct tm *out)
{
    return gmtime_s(out, t) == 0 ? out : nullptr;
}

#undef raise
int
marlume_raise(int sig)
{
    if (sig == SIGKILL) {
	TerminateProcess(GetCurrentProcess(), 128 + SIGKILL);
    }
    if (sig == SIGSTOP) {
	for (;;) {
	    Sleep(INFINITE);
	}
    }
    return raise(sig);
}

/*
 * A directory being read: its entries, read at once when opened.
 */
struct marlume_dir {
    std::vector<std::string> names;
    size_t next = 0;
    marlume_dirent entry;
    int fd = -1;
};

/*
 *----------------------------------------------------------------------
 *
 * marlume_fdopendir, marlume_readdir, marlume_closedir --
 *
 *	fdopendir, readdir and closedir: the directory under a descriptor
 *	listed (FindFirstFileW on its path), its names in UTF-8.
 *
 * Results:
 *	As the POSIX calls.
 *
 * Side effects:
 *	closedir closes the descriptor, as POSIX's does.
 *
 *----------------------------------------------------------------------
 */

marlume_dir *
marlume_fdopendir(int fd)
{
    std::string dir = marlume_fd_path(fd);
    if (dir.empty()) {
	errno = EBADF;
	return nullptr;
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((marlume_wide(dir) + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
	SetErrno(GetLastError());
	return nullptr;
    }
    marlume_dir *d = new marlume_dir;
    do {
	d->names.push_back(marlume_utf8(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    d->fd = fd;
    return d;
}

marlume_dirent *
marlume_readdir(marlume_dir *d)
{
    while (d->next < d->names.size()) {
	const std::string &n = d->names[d->next++];
	if (n.size() < sizeof d->entry.d_name) {
	    std::memcpy(d->entry.d_name, n.c_str(), n.size() + 1);
	    return &d->entry;
	}
    }
    return nullptr;
}

int
marlume_closedir(marlume_dir *d)
{
    int r = close(d->fd);
    delete d;
    return r;
}
