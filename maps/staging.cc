/*
 * staging.cc --
 *
 *	Output under temporary names, renamed into place only when the whole
 *	set has been written.
 */

#include "maps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace maps {

/*
 * Staging::Staging --
 *	Prepares to write below the directory `top`.  Reads the umask once
 *	(it cannot be read without being set) so that finished files get the
 *	permissions a plain create would have given them.
 */
Staging::Staging(std::string top) : top_(std::move(top))
{
    mode_t mask = umask(022);
    umask(mask);
    mode_ = 0666 & ~mask;
}

/*
 * Staging::~Staging --
 *	Removes everything a run that did not commit has left: temporary
 *	files, then the directories it created, innermost first.
 */
Staging::~Staging()
{
    if (!committed_) {
        Abort();
    }
}

void
Staging::Abort()
{
    for (const Entry &e : entries_) {
        unlink(e.temp.c_str());
    }
    entries_.clear();
    for (auto it = createdDirs_.rbegin(); it != createdDirs_.rend(); ++it) {
        rmdir(it->c_str());
    }
    createdDirs_.clear();
}

std::string
Staging::Path(const std::string &relPath) const
{
    return top_ + "/" + relPath;
}

/*
 * Staging::MakeDirs --
 *	Creates the directory `relDir` below the top and any missing parents,
 *	remembering those it made so that an abort can remove them.
 */
bool
Staging::MakeDirs(const std::string &relDir, std::string *err)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::string path = top_;
    size_t at = 0;
    while (at <= relDir.size()) {
        size_t slash = relDir.find('/', at);
        if (slash == std::string::npos) {
            slash = relDir.size();
        }
        path += "/" + relDir.substr(at, slash - at);
        at = slash + 1;
        if (mkdir(path.c_str(), 0777) == 0) {
            createdDirs_.push_back(path);
            continue;
        }
        struct stat st;
        if (errno != EEXIST || stat(path.c_str(), &st) != 0
                || !S_ISDIR(st.st_mode)) {
            *err = path + ": cannot create directory: "
                + (errno == EEXIST ? "a file of that name is in the way"
                                   : std::strerror(errno));
            return false;
        }
    }
    return true;
}

/*
 * Staging::Open --
 *	Creates a hidden temporary file beside `relPath` (whose directory
 *	must exist) and returns its descriptor, or -1 with a message.  The
 *	file takes the final name at Commit.  Safe to call from any thread.
 */
int
Staging::Open(const std::string &relPath, std::string *err)
{
    std::string final = Path(relPath);
    size_t slash = final.rfind('/');
    std::string temp = final.substr(0, slash + 1) + "."
        + final.substr(slash + 1) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *err = final + ": cannot create: " + std::strerror(errno);
        return -1;
    }
    fchmod(fd, mode_);
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(Entry{name.data(), final});
    return fd;
}

/*
 * Staging::Commit --
 *	Puts every temporary file in place, all of them or none.  First each
 *	final name is checked: it must be free or a regular file, whose old
 *	contents get a second, hidden name (a hard link) so that they can be
 *	restored.  Then the files are renamed into place; should a rename
 *	still fail, the files already placed are taken back and the old ones
 *	restored.  On failure a message names the file, and the destructor
 *	removes the temporary files and the directories this run made.
 */
bool
Staging::Commit(std::string *err)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> backups(entries_.size());
    auto dropBackups = [&]() {
        for (const std::string &b : backups) {
            if (!b.empty()) {
                unlink(b.c_str());
            }
        }
    };
    for (size_t k = 0; k < entries_.size(); k++) {
        const Entry &e = entries_[k];
        struct stat st;
        if (lstat(e.final.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            *err = e.final + ": cannot replace: " + std::strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            *err = e.final + ": cannot replace: not a regular file";
        } else {
            backups[k] = e.temp + ".old";
            if (link(e.final.c_str(), backups[k].c_str()) == 0) {
                continue;
            }
            *err = e.final + ": cannot keep the old file while replacing it: "
                + std::strerror(errno);
            backups[k].clear();
        }
        dropBackups();
        return false;
    }
    for (size_t k = 0; k < entries_.size(); k++) {
        if (rename(entries_[k].temp.c_str(), entries_[k].final.c_str()) == 0) {
            continue;
        }
        *err = entries_[k].final + ": cannot rename into place: "
            + std::strerror(errno);
        for (size_t r = 0; r < k; r++) {
            if (!backups[r].empty()) {
                rename(backups[r].c_str(), entries_[r].final.c_str());
                backups[r].clear();
            } else {
                unlink(entries_[r].final.c_str());
            }
        }
        dropBackups();
        return false;
    }
    dropBackups();
    entries_.clear();
    committed_ = true;
    return true;
}

} // namespace maps
