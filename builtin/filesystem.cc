/*
 * filesystem.cc --
 *
 *	A Tcl filesystem that makes the built-in files visible to Tcl's file
 *	commands. It claims exactly the names in the store (folded) and the
 *	directories of the built-in library tree, and answers status, access,
 *	open and directory listing for them; every other path goes to the
 *	native filesystem untouched.
 *
 *	Tcl 8.6 has no stat/access/open insert hooks; a filesystem registered
 *	with Tcl_FSRegister, asked before the native one, takes their place.
 *	Directories are needed because the module loader and package search
 *	test for and glob in the library directories.
 */

#include <errno.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "builtin.h"

#ifndef MARLUME_LIB_ROOT
#error "MARLUME_LIB_ROOT must name the root of the built-in library tree"
#endif

/* Directories of the built-in library tree, as written in the keys. */
static std::vector<std::string> builtinDirs;

/*
 *----------------------------------------------------------------------
 *
 * Et_FileStat --
 *
 *	Status of a built-in file: every field zero but st_mode, 0400 (read
 *	permission for the owner, no file-type bits), st_size and the
 *	times, which are the platform's (Et_StoreTime: 0 on Linux).
 *
 * Results:
 *	0 with the record filled when path is a built-in name; -1 otherwise.
 *
 * Side effects:
 *	Fills *buf for a built-in name; leaves it alone otherwise.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileStat(const char *path, Tcl_StatBuf *buf)
{
    int size;
    if (FindBuiltinFile(path, &size) == NULL) {
	return -1;
    }
    memset(buf, 0, sizeof(*buf));
    buf->st_mode = 0400;
    buf->st_size = size;
    buf->st_mtime = buf->st_atime = buf->st_ctime = Et_StoreTime();
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_FileAccess --
 *
 *	Existence and read tests of a built-in name.
 *
 * Results:
 *	0 when granted. -1 at once when the mode asks for write or execute
 *	permission (bits 2 and 1), and -1 when path is not a built-in name.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
Et_FileAccess(const char *path, int mode)
{
    if (mode & (W_OK | X_OK)) {
	return -1;
    }
    return FindBuiltinFile(path, NULL) ? 0 : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * ParentOf --
 *
 *	The directory part of a key: everything before its last slash or
 *	backslash, or an empty view when it has none.
 *
 * Results:
 *	A view into key.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static std::string_view
ParentOf(std::string_view key)
{
    size_t slash = key.find_last_of("/\\");
    return slash == std::string_view::npos || slash == 0 ? std::string_view()
							 : key.substr(0, slash);
}

/*
 *----------------------------------------------------------------------
 *
 * SameName --
 *
 *	Compares a key with a name of given length under folding.
 *
 * Results:
 *	True when a and b are equal under folding.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static bool
SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
	    && FilenameCmp(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * CollectDirs --
 *
 *	Fills builtinDirs on first use with every directory, from the
 *	tree's root down, that holds a static key lying in the built-in
 *	library tree. Keys outside the tree (the main script's, a path of
 *	the build machine) make no directory: the disk keeps those.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills builtinDirs on the first call; later calls do nothing.
 *
 *----------------------------------------------------------------------
 */

static void
CollectDirs(void)
{
    static bool collected = false;
    if (collected) {
	return;
    }
    collected = true;
    const std::string_view root = MARLUME_LIB_ROOT;
    for (int i = 0; i < Et_FileCount; i++) {
	std::string_view key = Et_FileSet[i].name;
	if (key.size() <= root.size()
		|| !SameName(key.substr(0, root.size()), root)
		|| (key[root.size()] != '/' && key[root.size()] != '\\')) {
	    continue;
	}
	for (std::string_view d = ParentOf(key); d.size() >= root.size();
		d = ParentOf(d)) {
	    bool known = false;
	    for (const std::string &k : builtinDirs) {
		known = known || SameName(k, d);
	    }
	    if (!known) {
		builtinDirs.emplace_back(d);
	    }
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * IsBuiltinDir --
 *
 *	Whether name is one of the directories of the built-in library tree.
 *
 * Results:
 *	True when name is such a directory (compared under folding).
 *
 * Side effects:
 *	Collects the directories on the first call (CollectDirs).
 *
 *----------------------------------------------------------------------
 */

static bool
IsBuiltinDir(const char *name)
{
    CollectDirs();
    for (const std::string &d : builtinDirs) {
	if (FilenameCmp(d.c_str(), name) == 0) {
	    return true;
	}
    }
    return false;
}

/*
 * What a path names in the store: nothing, a file or a directory, and
 * the spelling under which the store knows it.
 */
enum class Claim { None, File, Dir };

/*
 *----------------------------------------------------------------------
 *
 * Lookup --
 *
 *	Finds what pathPtr names: first its string as the script wrote it,
 *	then its normalized absolute form, as the platform keys it
 *	(Et_StoreKey: without the drive on Windows).
 *
 * Results:
 *	The kind of claim; *namePtr receives the matching string.
 *
 * Side effects:
 *	Tcl keeps the normalized form in pathPtr; the directories are
 *	collected on first use.
 *
 *----------------------------------------------------------------------
 */

static Claim
Lookup(Tcl_Obj *pathPtr, const char **namePtr)
{
    const char *raw = Tcl_GetString(pathPtr);
    if (FindBuiltinFile(raw, NULL)) {
	*namePtr = raw;
	return Claim::File;
    }
    Tcl_Obj *norm = Tcl_FSGetNormalizedPath(NULL, pathPtr);
    if (norm == NULL) {
	return Claim::None;
    }
    const char *abs = Et_StoreKey(Tcl_GetString(norm));
    *namePtr = abs;
    if (FindBuiltinFile(abs, NULL)) {
	return Claim::File;
    }
    if (IsBuiltinDir(abs)) {
	return Claim::Dir;
    }
    return Claim::None;
}

/*
 *----------------------------------------------------------------------
 *
 * PathInFilesystem --
 *
 *	Claims built-in names and directories.
 *
 * Results:
 *	TCL_OK when the path is ours, -1 otherwise.
 *
 * Side effects:
 *	As Lookup.
 *
 *----------------------------------------------------------------------
 */

static int
PathInFilesystem(Tcl_Obj *pathPtr, ClientData *)
{
    const char *name;
    return Lookup(pathPtr, &name) == Claim::None ? -1 : TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FilesystemSeparator --
 *
 *	The separator of built-in names, a slash.
 *
 * Results:
 *	A new string object "/" with no references.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Obj *
FilesystemSeparator(Tcl_Obj *)
{
    return Tcl_NewStringObj("/", 1);
}

/*
 *----------------------------------------------------------------------
 *
 * Stat --
 *
 *	Status of a claimed path: a file as Et_FileStat gives it, a
 *	directory as a read-only directory.
 *
 * Results:
 *	0 with *buf filled for a claimed path; -1 with errno set to ENOENT
 *	otherwise.
 *
 * Side effects:
 *	As Lookup.
 *
 *----------------------------------------------------------------------
 */

static int
Stat(Tcl_Obj *pathPtr, Tcl_StatBuf *buf)
{
    const char *name;
    switch (Lookup(pathPtr, &name)) {
    case Claim::File:
	return Et_FileStat(name, buf);
    case Claim::Dir:
	memset(buf, 0, sizeof(*buf));
	buf->st_mode = S_IFDIR | 0500;
	buf->st_mtime = buf->st_atime = buf->st_ctime = Et_StoreTime();
	return 0;
    default:
	errno = ENOENT;
	return -1;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Access --
 *
 *	Access tests of a claimed path. Existence and read are answered
 *	from the store; write and execute tests go to the disk for the same
 *	path, as they would without the store.
 *
 * Results:
 *	0 when granted, -1 otherwise.
 *
 * Side effects:
 *	As Lookup.
 *
 *----------------------------------------------------------------------
 */

static int
Access(Tcl_Obj *pathPtr, int mode)
{
    const char *name;
    Claim claim = Lookup(pathPtr, &name);
    if (mode & (W_OK | X_OK)) {
	Tcl_Obj *norm = Tcl_FSGetNormalizedPath(NULL, pathPtr);
	return norm ? access(Tcl_GetString(norm), mode) : -1;
    }
    if (claim == Claim::Dir) {
	return 0;
    }
    return claim == Claim::File ? Et_FileAccess(name, mode) : -1;
}

/*
 *----------------------------------------------------------------------
 *
 * OpenFileChannel --
 *
 *	Opens a built-in file; directories cannot be opened.
 *
 * Results:
 *	The new channel, or NULL for a directory or when no memory is
 *	obtained.
 *
 * Side effects:
 *	A new channel (Et_FileOpen). On failure the interpreter's result, when
 *	there is an interpreter, says why.
 *
 *----------------------------------------------------------------------
 */

static Tcl_Channel
OpenFileChannel(Tcl_Interp *interp, Tcl_Obj *pathPtr, int mode, int permissions)
{
    const char *name;
    Claim claim = Lookup(pathPtr, &name);
    Tcl_Channel chan = claim == Claim::File
	    ? Et_FileOpen(interp, name, mode, permissions)
	    : NULL;
    if (chan == NULL && interp != NULL) {
	Tcl_SetObjResult(interp,
		Tcl_ObjPrintf("couldn't open \"%s\": %s",
			Tcl_GetString(pathPtr),
			Tcl_ErrnoMsg(claim == Claim::Dir ? EISDIR : ENOMEM)));
    }
    return chan;
}

/*
 *----------------------------------------------------------------------
 *
 * TypeMatches --
 *
 *	Whether an entry (a file when isDir is false) passes glob's type
 *	and permission filter. Built-in entries are readable, never
 *	writable or executable, and never links, mounts or devices.
 *
 * Results:
 *	True when the entry passes; always true without a filter.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static bool
TypeMatches(Tcl_GlobTypeData *types, bool isDir)
{
    if (types == NULL) {
	return true;
    }
    if (types->perm
	    & (TCL_GLOB_PERM_W | TCL_GLOB_PERM_X | TCL_GLOB_PERM_HIDDEN)) {
	return false;
    }
    if (types->type == 0) {
	return true;
    }
    return (types->type & (isDir ? TCL_GLOB_TYPE_DIR : TCL_GLOB_TYPE_FILE))
	    != 0;
}

/*
 *----------------------------------------------------------------------
 *
 * MatchInDirectory --
 *
 *	glob in a built-in directory: the files and subdirectories whose
 *	names match pattern. With a NULL pattern, the path itself when it
 *	passes the type filter.
 *
 * Results:
 *	TCL_OK; matches are appended to resultPtr as joined paths.
 *
 * Side effects:
 *	As Lookup.
 *
 *----------------------------------------------------------------------
 */

static int
MatchInDirectory(Tcl_Interp *, Tcl_Obj *resultPtr, Tcl_Obj *pathPtr,
	const char *pattern, Tcl_GlobTypeData *types)
{
    if (types != NULL && (types->type & TCL_GLOB_TYPE_MOUNT)) {
	return TCL_OK;
    }
    const char *name;
    Claim claim = Lookup(pathPtr, &name);
    if (pattern == NULL) {
	if (claim != Claim::None && TypeMatches(types, claim == Claim::Dir)) {
	    Tcl_ListObjAppendElement(NULL, resultPtr, pathPtr);
	}
	return TCL_OK;
    }
    if (claim != Claim::Dir) {
	return TCL_OK;
    }
    CollectDirs();
    std::string dir(name);
    auto offer = [&](std::string_view child, bool isDir) {
	if (!SameName(ParentOf(child), dir)) {
	    return;
	}
	std::string tail(child.substr(ParentOf(child).size() + 1));
	if (Tcl_StringCaseMatch(tail.c_str(), pattern, 1)
		&& TypeMatches(types, isDir)) {
	    Tcl_Obj *tailObj = Tcl_NewStringObj(tail.c_str(), -1);
	    Tcl_IncrRefCount(tailObj);
	    Tcl_ListObjAppendElement(NULL, resultPtr,
		    Tcl_FSJoinToPath(pathPtr, 1, &tailObj));
	    Tcl_DecrRefCount(tailObj);
	}
    };
    for (int i = 0; i < Et_FileCount; i++) {
	offer(Et_FileSet[i].name, false);
    }
    for (const std::string &d : builtinDirs) {
	offer(d, true);
    }
    return TCL_OK;
}

/* The filesystem record. */
static const Tcl_Filesystem builtinFilesystem = {
    "builtin",			/* Type name. */
    sizeof(Tcl_Filesystem),	/* Structure length. */
    TCL_FILESYSTEM_VERSION_1,
    PathInFilesystem,
    NULL,			/* Dup internal rep. */
    NULL,			/* Free internal rep. */
    NULL,			/* Internal to normalized. */
    NULL,			/* Create internal rep. */
    NULL,			/* Normalize path. */
    NULL,			/* Filesystem path type. */
    FilesystemSeparator,
    Stat,
    Access,
    OpenFileChannel,
    MatchInDirectory,
    NULL,			/* Utime. */
    NULL,			/* Link. */
    NULL,			/* List volumes. */
    NULL,			/* File attribute strings. */
    NULL,			/* File attributes get. */
    NULL,			/* File attributes set. */
    NULL,			/* Create directory. */
    NULL,			/* Remove directory. */
    NULL,			/* Delete file. */
    NULL,			/* Copy file. */
    NULL,			/* Rename file. */
    NULL,			/* Copy directory. */
    Stat,			/* Lstat: there are no links. */
    NULL,			/* Load file. */
    NULL,			/* Get cwd. */
    NULL,			/* Chdir. */
};

/*
 *----------------------------------------------------------------------
 *
 * Et_FilesystemInit --
 *
 *	Registers the filesystem ahead of the native one. It answers only
 *	once the store's table is linked (FilenameHashInit).
 *
 * Results:
 *	The code of Tcl_FSRegister.
 *
 * Side effects:
 *	The filesystem is asked before the native one for every path from then
 *	on.
 *
 *----------------------------------------------------------------------
 */

int
Et_FilesystemInit(void)
{
    return Tcl_FSRegister(NULL, &builtinFilesystem);
}
