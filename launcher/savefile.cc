/*
 * savefile.cc --
 *
 *	Writing a file whole or not at all: the content goes into a new
 *	hidden file of a name of its own in the same directory, which is
 *	synced and then renamed over the target. On any failure the new
 *	file is removed and the target is left as it was. The messages are
 *	those of the viewer's other exports ("Cannot save "x": permission
 *	denied.").
 */

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "fileio.h"
#include "imaging.h"

namespace {

/* How many names a save tries before it gives up. */
const int tempNameTries = 100;

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * CannotSave --
 *
 *	The message of a failed save of path.
 *
 * Results:
 *	false, with "Cannot save "path": reason." in *message.
 *
 * Side effects:
 *	*message set.
 *
 *----------------------------------------------------------------------
 */

static bool
CannotSave(const char *path, const std::string &reason, std::string *message)
{
    *message = std::string("Cannot save \"") + path + "\": " + reason + ".";
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * SaveFileReplacing --
 *
 *	Writes the file path through writer (called once with a new file
 *	open for writing): into ".NAME.<pid><number>" in path's directory,
 *	created exclusively (a name that exists, even as a link, is never
 *	opened; another is drawn), synced, closed and renamed to path.
 *
 * Results:
 *	true; or false with the message in *message: "No file name
 *	given.", "Cannot save "path": it is a directory.", "... the folder
 *	"dir" does not exist.", "... <the reason>.".
 *
 * Side effects:
 *	path created or replaced; on failure nothing is left of the new
 *	file and path is as it was.
 *
 *----------------------------------------------------------------------
 */

bool
SaveFileReplacing(const char *path, SaveWriter *writer, void *context,
	std::string *message)
{
    if (*path == '\0') {
	*message = "No file name given.";
	return false;
    }
    Et_FileInfo st;
    if (Et_FileInfoOf(path, &st) == 0 && st.kind == ET_FILE_DIRECTORY) {
	return CannotSave(path, "it is a directory", message);
    }
    std::string dir = Et_DirectoryOf(path);
    if (Et_FileInfoOf(dir.c_str(), &st) != 0 || st.kind != ET_FILE_DIRECTORY) {
	return CannotSave(path, "the folder \"" + dir + "\" does not exist",
		message);
    }
    std::string name = Et_BaseNameOf(path);

    std::string temp;
    int fd = -1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = (unsigned long long) now.tv_nsec
	    ^ (unsigned long long) Et_ProcessId();
    for (int n = 0; fd < 0; n++) {
	if (n == tempNameTries) {
	    return CannotSave(path,
		    "no temporary name is free in \"" + dir + "\"", message);
	}
	seed = seed * 6364136223846793005ull + 1442695040888963407ull;
	temp = dir + "/." + name + "." + std::to_string(Et_ProcessId())
		+ std::to_string((seed >> 33) % 1000000);
	fd = Et_CreateExclusive(temp.c_str());
	if (fd < 0 && errno != EEXIST) {
	    return CannotSave(path, SystemReason(errno), message);
	}
    }

    std::string problem;
    bool ok = writer(fd, context, &problem);
    if (ok && Et_SyncFile(fd) != 0) {
	problem = SystemReason(errno);
	ok = false;
    }
    if (close(fd) != 0 && ok) {
	problem = SystemReason(errno);
	ok = false;
    }
    if (ok && Et_ReplaceFile(temp.c_str(), path) != 0) {
	problem = SystemReason(errno);
	ok = false;
    }
    if (!ok) {
	Et_RemoveFile(temp.c_str());
	return CannotSave(path, problem, message);
    }
    return true;
}
