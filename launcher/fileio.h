/*
 * fileio.h --
 *
 *	The native commands' own file access, in one form per platform
 *	(fileio_unix.cc, fileio_win.cc). File names are the bytes that
 *	Et_NativeFileName (nativepath.h) gives: the system encoding's on
 *	Linux, UTF-8 on Windows, where they are opened through the wide
 *	API. Descriptors are binary and not inherited by child processes.
 */

#ifndef MARLUME_FILEIO_H
#define MARLUME_FILEIO_H

#include <string>

/* What a name stands for, links followed. */
typedef enum Et_FileKind {
    ET_FILE_REGULAR,
    ET_FILE_DIRECTORY,
    ET_FILE_OTHER
} Et_FileKind;

typedef struct Et_FileInfo {
    Et_FileKind kind;
    const char *kindName;	/* "a FIFO" and the like; NULL for a
				 * regular file or an unnamed kind. */
    long long size;		/* Bytes, for a regular file. */
} Et_FileInfo;

int Et_FileInfoOf(const char *path, Et_FileInfo *info);
int Et_FileInfoOfOpen(int fd, Et_FileInfo *info);
int Et_OpenRead(const char *path);
int Et_CreateExclusive(const char *path);
int Et_SyncFile(int fd);
int Et_ReplaceFile(const char *from, const char *to);
int Et_RemoveFile(const char *path);
bool Et_IsAbsolute(const std::string &path);
std::string Et_DirectoryOf(const std::string &path);
std::string Et_BaseNameOf(const std::string &path);
int Et_ProcessId(void);

#endif /* MARLUME_FILEIO_H */
