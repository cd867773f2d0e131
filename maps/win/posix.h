/*
 * posix.h --
 *
 *	The POSIX calls of the converter for Windows, included before every
 *	source file of the converter in the Windows build (-include), so
 *	that the sources keep one form.  Paths are UTF-8 and reach Windows
 *	through its wide API.  A directory descriptor is a C runtime
 *	descriptor on a directory handle; the *at calls find the
 *	directory's path from the handle, so that they follow the directory
 *	as openat does.  The top directory of a set is held open without
 *	delete sharing, so that nobody renames it during a run.  There are
 *	no symbolic links: readlinkat and symlinkat fail, fstatat never
 *	reports a link, and the switch of a unit is switch_win.cc's.
 *	flock locks a byte far beyond the data, so that the lock file's
 *	process id stays readable while it is held.
 */

#ifndef MARLUME_MAPS_WIN_POSIX_H
#define MARLUME_MAPS_WIN_POSIX_H

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#ifdef __cplusplus
/* Before the names below become macros: these declare members of the
 * same names. */
#include <filesystem>
#include <fstream>
#include <string>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif
#define O_NOFOLLOW	      0x02000000
#define O_CLOEXEC	      0
#define O_NONBLOCK	      0
#define AT_FDCWD	      (-100)
#define AT_SYMLINK_NOFOLLOW   0x100
#define AT_REMOVEDIR	      0x200
#define RENAME_NOREPLACE      1u
#define RENAME_EXCHANGE	      2u
#define SYNC_FILE_RANGE_WRITE 2
#define LOCK_EX		      2
#define LOCK_NB		      4
#define LOCK_UN		      8
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef S_ISBLK
#define S_ISBLK(m) 0
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m) & _S_IFMT) == _S_IFIFO)
#endif

/* The file times with their fraction, a file's volume and index as
 * st_dev and st_ino, and 64-bit sizes, under the name `struct stat`. */
struct marlume_stat {
    unsigned long st_dev;
    unsigned long long st_ino;
    unsigned st_mode;
    unsigned st_nlink;
    long long st_size;
    struct timespec st_mtim;
};
#define stat   marlume_stat
#define fstat  marlume_fstat
#define open   marlume_open
#define access marlume_access
#define unlink marlume_unlink
#define rename marlume_rename

int marlume_stat(const char *path, struct marlume_stat *st);
int marlume_fstat(int fd, struct marlume_stat *st);
int marlume_open(const char *path, int flags, ...);
int marlume_access(const char *path, int mode);
int marlume_unlink(const char *path);
int marlume_rename(const char *from, const char *to);

int openat(int dirFd, const char *name, int flags, ...);
int mkdirat(int dirFd, const char *name, int mode);
int unlinkat(int dirFd, const char *name, int flags);
int fstatat(int dirFd, const char *name, struct marlume_stat *st, int flags);
int renameat(int fromFd, const char *from, int toFd, const char *to);
int renameat2(int fromFd, const char *from, int toFd, const char *to,
	unsigned flags);
int linkat(int fromFd, const char *from, int toFd, const char *to, int flags);
int symlinkat(const char *target, int dirFd, const char *name);
ssize_t readlinkat(int dirFd, const char *name, char *buf, size_t size);
ssize_t readlink(const char *path, char *buf, size_t size);
int fsync(int fd);
int sync_file_range(int fd, long long offset, long long count, unsigned flags);
int flock(int fd, int op);
ssize_t pread(int fd, void *buf, size_t count, long long offset);
ssize_t pwrite(int fd, const void *buf, size_t count, long long offset);

/* gmtime_r; raise, which knows SIGKILL (the process ends with 137) and
 * SIGSTOP (the calling thread sleeps until the process is ended), as
 * the test points use them. */
#define SIGKILL	 9
#define SIGSTOP	 19
#define gmtime_r marlume_gmtime_r
#define raise	 marlume_raise
struct tm *marlume_gmtime_r(const time_t *t, struct tm *out);
int marlume_raise(int sig);

/* A directory read through its descriptor, with UTF-8 names. */
struct marlume_dirent {
    char d_name[1024];
};
struct marlume_dir;
#define DIR	  marlume_dir
#define dirent	  marlume_dirent
#define fdopendir marlume_fdopendir
#define readdir	  marlume_readdir
#define closedir  marlume_closedir
marlume_dir *marlume_fdopendir(int fd);
marlume_dirent *marlume_readdir(marlume_dir *d);
int marlume_closedir(marlume_dir *d);

#ifdef __cplusplus
std::string marlume_fd_path(int fd);
std::wstring marlume_wide(const std::string &utf8);
std::string marlume_utf8(const wchar_t *wide);
#endif
void marlume_utf8_args(int *argc, char ***argv);

#endif /* MARLUME_MAPS_WIN_POSIX_H */
