/*
 * builtin.h --
 *
 *	The built-in file store: files compiled into the executable (the
 *	static table written by the generator in tools/) and files
 *	registered at run time, found by name with ASCII letter case and
 *	backslash/slash folded. Also the replacement "source" command, the
 *	read-only channel type "builtin" and the filesystem that makes the
 *	entries visible to Tcl's file commands.
 */

#ifndef MARLUME_BUILTIN_H
#define MARLUME_BUILTIN_H

#include <tcl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the store. */
typedef struct BuiltinFile {
    const char *name;		/* Key, exactly as registered. */
    const char *text;		/* Contents; a zero byte follows them. */
    int size;			/* Bytes of text, not counting that zero. */
    struct BuiltinFile *next;	/* Next entry of the same hash bucket. */
} BuiltinFile;

/* The read state of one open built-in channel. */
typedef struct BuiltinChannel {
    const char *text;		/* The entry's text in the store. */
    int size;			/* Bytes a reader can get. */
    int cursor;			/* Offset of the next byte, 0 to size. */
} BuiltinChannel;

#define ET_HASH_BUCKETS 79

/* Written by the generator (the table module of the build). */
extern BuiltinFile Et_FileSet[];
extern const int Et_FileCount;
extern const char Et_MainScript[];

/* store.cc */
void FilenameHashInit(void);
int FilenameHash(const char *name);
int FilenameCmp(const char *a, const char *b);
const char *FindBuiltinFile(const char *name, int *sizePtr);
void Et_NewBuiltinFile(const char *name, const char *text, int size);

/* commands.cc */
int Et_NewBuiltinFileCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
int Et_Source(ClientData clientData, Tcl_Interp *interp, int argc,
	const char *argv[]);

/* channel.cc */
Tcl_Channel Et_FileOpen(Tcl_Interp *interp, const char *path, int mode,
	int permissions);

/* filesystem.cc */
int Et_FileStat(const char *path, Tcl_StatBuf *buf);
int Et_FileAccess(const char *path, int mode);
int Et_FilesystemInit(void);

/* native_unix.cc or native_win.cc: the platform's path and time rules. */
const char *Et_StoreKey(const char *path);
long long Et_StoreTime(void);

#ifdef __cplusplus
}
#endif

#endif /* MARLUME_BUILTIN_H */
