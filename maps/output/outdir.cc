/*
 * outdir.cc --
 *
 *	The output directory of a run: checked before the source is read,
 *	created with its parents when missing, opened once for every later
 *	step, and locked so that two runs never write into one set at once.
 */

#include "output/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maps {

namespace {

constexpr const char *kLockName = ".marlume-maps.lock";

/*
 *----------------------------------------------------------------------
 *
 * Prefixes --
 *
 *	Lists the paths from the first component of `path` to the whole
 *	of it: "a/b/c" gives "a", "a/b", "a/b/c"; "/x/y" gives "/x",
 *	"/x/y".
 *
 * Results:
 *	The paths, shortest first; `path` itself for "/" or "".
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::vector<std::string>
Prefixes(const std::string &path)
{
    std::vector<std::string> list;
    for (size_t at = PathRootLength(path); at < path.size(); at++) {
	if (!IsPathSeparator(path[at])
		&& (at + 1 == path.size() || IsPathSeparator(path[at + 1]))) {
	    list.push_back(path.substr(0, at + 1));
	}
    }
    if (list.empty()) {
	list.push_back(path); /* "/" or "" */
    }
    return list;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::OutputDir --
 *
 *	Prepares to use the output directory `path`; touches nothing
 *	yet.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

OutputDir::OutputDir(std::string path) : path_(std::move(path)) {}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::LockName --
 *
 *	Names the lock file in the output directory.
 *
 * Results:
 *	".marlume-maps.lock".
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

const char *
OutputDir::LockName()
{
    return kLockName;
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::~OutputDir --
 *
 *	Removes the lock file and releases the lock; unless Keep was
 *	called, removes the directories this run created too, innermost
 *	first, each through the directory it was made in.  The lock file
 *	goes while the lock is still held, so that no other run holds a
 *	lock on it then (see Lock).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Removes the lock file and, unless kept, the directories made;
 *	closes the descriptors.
 *
 *----------------------------------------------------------------------
 */

OutputDir::~OutputDir()
{
    if (lockFd_ >= 0) {
	unlinkat(fd_, kLockName, 0);
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
	if (!keep_) {
	    unlinkat(it->parentFd, it->name.c_str(), AT_REMOVEDIR);
	}
	if (it->parentFd != AT_FDCWD) {
	    close(it->parentFd);
	}
    }
    if (lockFd_ >= 0) {
	close(lockFd_);
    }
    if (fd_ >= 0) {
	close(fd_);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::Check --
 *
 *	Tells whether the output path can be used: it is a directory, or
 *	it is missing and every part of it that exists is a directory.
 *
 * Results:
 *	true with *exists telling which; false with a message in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
OutputDir::Check(bool *exists, std::string *err) const
{
    for (const std::string &p : Prefixes(path_)) {
	struct stat st;
	if (stat(p.c_str(), &st) != 0) {
	    if (errno == ENOENT) {
		*exists = false;
		return true;
	    }
	    *err = p + ": " + std::strerror(errno);
	    return false;
	}
	if (!S_ISDIR(st.st_mode)) {
	    *err = p == path_ ? path_
			    + ": not a directory (the output must "
			      "be a directory)"
			      : path_
			    + ": cannot make the output "
			      "directory: "
			    + p + " is not a directory";
	    return false;
	}
    }
    *exists = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::Open --
 *
 *	Opens the existing output directory, once: every later step
 *	works through this descriptor.
 *
 * Results:
 *	true; false with a message in *err.
 *
 * Side effects:
 *	Opens the descriptor, which the destructor closes.
 *
 *----------------------------------------------------------------------
 */

bool
OutputDir::Open(std::string *err)
{
    fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
	*err = path_ + ": " + std::strerror(errno);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::Create --
 *
 *	Creates the output directory and its missing parents, component
 *	by component through the descriptor of the one before (a part
 *	this run made is opened without following a link), remembering
 *	those it made; syncs the directory each was made in, so that the
 *	set's top is durable before anything in it is; and keeps the
 *	last one open as Open does.
 *
 * Results:
 *	true; false with a message naming the part that failed in *err.
 *
 * Side effects:
 *	Creates directories, which the destructor removes unless Keep is
 *	called.
 *
 *----------------------------------------------------------------------
 */

bool
OutputDir::Create(std::string *err)
{
    size_t root = PathRootLength(path_);
    int at = open(root > 0 ? path_.substr(0, root).c_str() : ".",
	    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
	*err = path_ + ": " + std::strerror(errno);
	return false;
    }
    size_t from = root;
    while (from < path_.size()) {
	size_t slash = from;
	while (slash < path_.size() && !IsPathSeparator(path_[slash])) {
	    slash++;
	}
	slash = slash < path_.size() ? slash : std::string::npos;
	std::string part = path_.substr(from,
		slash == std::string::npos ? std::string::npos : slash - from);
	from = slash == std::string::npos ? path_.size() : slash + 1;
	if (part.empty()) {
	    continue;
	}
	std::string shown = path_.substr(0, from);
	while (shown.size() > 1 && IsPathSeparator(shown.back())) {
	    shown.pop_back();
	}
	bool made = mkdirat(at, part.c_str(), 0777) == 0;
	int code = errno;
	if (made && fsync(at) != 0 && errno != EINVAL) {
	    code = errno;
	    unlinkat(at, part.c_str(), AT_REMOVEDIR);
	    close(at);
	    *err = shown + ": cannot sync: " + std::strerror(code);
	    return false;
	}
	int next = openat(at, part.c_str(),
		O_RDONLY | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0));
	if (!made && next < 0) {
	    close(at);
	    *err = shown + ": cannot create directory: "
		    + (code == EEXIST ? "a file of that name is in the way"
				      : std::strerror(code));
	    return false;
	}
	if (made) {
	    created_.push_back({at, part});
	} else {
	    close(at);
	}
	if (next < 0) {
	    *err = shown + ": " + std::strerror(errno);
	    return false;
	}
	at = next;
    }
    fd_ = at;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDir::Lock --
 *
 *	Takes the lock of the output directory without waiting: an
 *	exclusive flock on its lock file, made if missing, into which
 *	the process writes its id for the message of a refused run.  The
 *	run that holds the lock removes the file as it ends; a file so
 *	removed between this open and flock is opened again, so that the
 *	lock taken is always the one on the file in place.  A lock file
 *	left by a killed run is simply taken over.  Works through the
 *	directory's descriptor (Open or Create first).
 *
 * Results:
 *	kExitOk; kExitBusy when another run holds it, or kExitFailure,
 *	with a message in *err in both.
 *
 * Side effects:
 *	Creates the lock file and holds the lock until the object goes.
 *
 *----------------------------------------------------------------------
 */

int
OutputDir::Lock(std::string *err)
{
    std::string path = path_ + "/" + kLockName;
    for (;;) {
	int fd = openat(fd_, kLockName,
		O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (fd < 0) {
	    *err = path
		    + ": cannot open the lock file: " + std::strerror(errno);
	    return kExitFailure;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
	    int code = errno;
	    char pid[32] = "";
	    ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
	    close(fd);
	    if (code != EWOULDBLOCK) {
		*err = path + ": cannot lock: " + std::strerror(code);
		return kExitFailure;
	    }
	    pid[n > 0 ? n : 0] = '\0';
	    long other = std::strtol(pid, nullptr, 10);
	    *err = path_ + ": another marlume-maps run"
		    + (other > 0 ? " (process " + std::to_string(other) + ")"
				 : std::string())
		    + " is writing into this directory; run again when it has "
		      "finished";
	    return kExitBusy;
	}
	struct stat held, now;
	if (fstat(fd, &held) == 0
		&& fstatat(fd_, kLockName, &now, AT_SYMLINK_NOFOLLOW) == 0
		&& held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
	    std::string pid = std::to_string(getpid()) + "\n";
	    if (ftruncate(fd, 0) != 0
		    || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
		/* Only the message of a refused run misses the id. */
	    }
	    lockFd_ = fd;
	    return kExitOk;
	}
	close(fd);
    }
}

} // namespace maps
