/*
 * journal.cc --
 *
 *	What makes the commit of a set whole and durable: the syncs of the
 *	staged files and directories, the journal that lists the new
 *	version of every unit before the first unit is switched, and the
 *	roll forward with which the next run completes an update that a
 *	killed run began (the switch of one unit is switch.cc's).
 *
 *	The journal, DIR/.marlume-maps.journal, is written under a
 *	temporary name, synced and renamed into place (after the new
 *	versions are synced), and removed once every unit points at its new
 *	version and those switches are synced.  Its lines:
 *
 *	    marlume-maps journal 1
 *	    data/na .na.20261221T114455-23025
 *	    doc .doc.20261221T114455-23025
 *
 *	While it is there, the set is being updated: some units may be new
 *	and others old.  Its presence is what the viewer reads as "being
 *	updated".
 */

#include "output/output.h"
#include "output/setdirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maps {

namespace {

constexpr const char *kJournalHeader = "marlume-maps journal 1";

/*
 *----------------------------------------------------------------------
 *
 * ReadJournal --
 *
 *	Reads the journal in the top directory and checks each line: a
 *	unit of the set (data/<code> or doc) and a version of that unit as
 *	runs name them.
 *
 * Results:
 *	1 with the entries in *entries; 0 when there is no journal; -1
 *	with a message naming the journal in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
ReadJournal(int topFd, const std::string &top,
	std::vector<std::pair<std::string, std::string>> *entries,
	std::string *err)
{
    std::string shown = top + "/" + kJournalName;
    int fd = openat(topFd, kJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
	if (errno == ENOENT) {
	    return 0;
	}
	*err = shown + ": cannot read the journal of an interrupted update: "
		+ std::strerror(errno);
	return -1;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) {
	text.append(buf, static_cast<size_t>(n));
    }
    int code = errno;
    close(fd);
    if (n < 0) {
	*err = shown + ": cannot read the journal of an interrupted update: "
		+ std::strerror(code);
	return -1;
    }
    bool ok = text.compare(0, std::strlen(kJournalHeader) + 1,
		      std::string(kJournalHeader) + "\n")
	    == 0;
    size_t at = ok ? std::strlen(kJournalHeader) + 1 : text.size();
    while (ok && at < text.size()) {
	size_t end = text.find('\n', at);
	ok = end != std::string::npos;
	std::string line = ok ? text.substr(at, end - at) : "";
	size_t blank = line.find(' ');
	std::string unit = line.substr(0, blank);
	std::string version = blank == std::string::npos
		? ""
		: line.substr(blank + 1);
	bool known = unit == "doc";
	for (const Region &r : kRegions) {
	    known = known || unit == std::string("data/") + r.code;
	}
	std::string base = unit.substr(unit.rfind('/') + 1);
	ok = ok && known && IsVersionOf(version, base)
		&& version.find(".link") == std::string::npos;
	if (ok) {
	    entries->emplace_back(unit, version);
	}
	at = end + 1;
    }
    if (!ok || entries->empty()) {
	*err = shown
		+ ": the journal of an interrupted update is damaged; "
		  "remove it to keep the set as it is";
	return -1;
    }
    return 1;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SyncDir --
 *
 *	Makes the entries of a directory durable (fsync of its
 *	descriptor), as a file created, renamed or removed in it must be
 *	before anything refers to it.
 *
 * Results:
 *	true; false with a message naming `shown` in *err.
 *
 * Side effects:
 *	Waits for the disk.
 *
 *----------------------------------------------------------------------
 */

bool
SyncDir(int dirFd, const std::string &shown, std::string *err)
{
    if (fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS) {
	*err = shown + ": cannot sync: " + std::strerror(errno);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SyncFilesIn --
 *
 *	Makes every regular file in a directory durable, whoever wrote it,
 *	and then the directory itself.  The writeback of all files is
 *	started first and waited for after (as dpkg does), so that the
 *	disk sees one batch rather than one wait per file.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Waits for the disk.
 *
 *----------------------------------------------------------------------
 */

bool
SyncFilesIn(int dirFd, const std::string &shown, std::string *err)
{
    std::vector<std::string> names;
    if (!ListDirAt(dirFd, ".", &names)) {
	*err = shown + ": cannot read directory: " + std::strerror(errno);
	return false;
    }
    std::vector<std::pair<int, std::string>> files;
    bool ok = true;
    for (const std::string &n : names) {
	int fd = openat(dirFd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
	    if (fd >= 0) {
		close(fd);
	    }
	    continue;
	}
	sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
	files.emplace_back(fd, n);
    }
    for (const auto &[fd, n] : files) {
	if (ok && fsync(fd) != 0) {
	    *err = shown + "/" + n + ": cannot sync: " + std::strerror(errno);
	    ok = false;
	}
	close(fd);
    }
    return ok && SyncDir(dirFd, shown, err);
}

/*
 *----------------------------------------------------------------------
 *
 * WriteJournal --
 *
 *	Writes the journal of an update: the header and a line "<unit>
 *	<version>" per entry, into a temporary file that is synced and
 *	then renamed into place without replacing a journal there, and
 *	the top directory synced.  From then on the update is decided:
 *	a run killed later is completed by the next (RollForward).
 *
 * Results:
 *	true; false with a message naming the journal in *err, with no
 *	journal in place.
 *
 * Side effects:
 *	Creates the journal; passes the test point "journal" once the
 *	temporary file is written.
 *
 *----------------------------------------------------------------------
 */

bool
WriteJournal(int topFd, const std::string &top, const std::string &stamp,
	const std::vector<std::pair<std::string, std::string>> &entries,
	std::string *err)
{
    std::string temp = std::string(kJournalName) + "." + stamp;
    std::string shown = top + "/" + kJournalName;
    std::string text = std::string(kJournalHeader) + "\n";
    for (const auto &[unit, version] : entries) {
	text += unit + " " + version + "\n";
    }
    int fd = openat(topFd, temp.c_str(),
	    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
	*err = top + "/" + temp + ": cannot create: " + std::strerror(errno);
	return false;
    }
    bool ok = WriteAll(fd, text, err);
    if (!ok) {
	*err = top + "/" + temp + ": cannot write: " + *err;
	unlinkat(topFd, temp.c_str(), 0);
	return false;
    }
    fd = openat(topFd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
	*err = top + "/" + temp + ": cannot sync: " + std::strerror(errno);
	if (fd >= 0) {
	    close(fd);
	}
	unlinkat(topFd, temp.c_str(), 0);
	return false;
    }
    close(fd);
    TestPoint("journal");
    int done = renameat2(topFd, temp.c_str(), topFd, kJournalName,
	    RENAME_NOREPLACE);
    if (done != 0 && errno == EINVAL) {
	/* Without the flag: a hard link fails as well on a name taken. */
	done = linkat(topFd, temp.c_str(), topFd, kJournalName, 0);
	if (done == 0) {
	    unlinkat(topFd, temp.c_str(), 0);
	}
    }
    if (done != 0) {
	*err = shown
		+ ": cannot put the journal in place: " + std::strerror(errno);
	unlinkat(topFd, temp.c_str(), 0);
	return false;
    }
    if (!SyncDir(topFd, top, err)) {
	unlinkat(topFd, kJournalName, 0);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * RemoveJournal --
 *
 *	Ends an update: removes the journal and syncs the top directory.
 *	The caller has synced the switches of the units before, the top
 *	directory's (doc) included, so that no disk order can drop the
 *	journal and keep an old link.
 *
 * Results:
 *	true; false with a message naming the journal in *err.
 *
 * Side effects:
 *	Removes the journal.
 *
 *----------------------------------------------------------------------
 */

bool
RemoveJournal(int topFd, const std::string &top, std::string *err)
{
    if (unlinkat(topFd, kJournalName, 0) != 0 && errno != ENOENT) {
	*err = top + "/" + kJournalName
		+ ": cannot remove: " + std::strerror(errno);
	return false;
    }
    return SyncDir(topFd, top, err);
}

/*
 *----------------------------------------------------------------------
 *
 * RollForward --
 *
 *	Completes an update that a killed run began, when the top
 *	directory `topFd` (shown as `top`) holds its journal: every unit
 *	the journal lists is pointed at the version it names, unless it
 *	points there already, the switches are synced and the journal
 *	removed.  The versions replaced are left for RemoveLeftovers.
 *	The caller must hold the output directory's lock.  Safe to run
 *	again after a kill at any point of it.
 *
 * Results:
 *	true, with *stamp the stamp of the run whose update was completed
 *	or "" when there was none; false with a message naming the unit
 *	or the journal in *err, the journal then left in place.
 *
 * Side effects:
 *	Replaces the units' names; removes the journal.
 *
 *----------------------------------------------------------------------
 */

bool
RollForward(int topFd, const std::string &top, std::string *stamp,
	std::string *err)
{
    stamp->clear();
    std::vector<std::pair<std::string, std::string>> entries;
    int found = ReadJournal(topFd, top, &entries, err);
    if (found <= 0) {
	return found == 0;
    }
    int dataFd = -1;
    bool ok = true;
    for (const auto &[unit, version] : entries) {
	bool inData = unit != "doc";
	if (inData && dataFd < 0) {
	    dataFd = openat(topFd, "data",
		    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	    if (dataFd < 0) {
		*err = top + "/data: " + std::strerror(errno);
		ok = false;
		break;
	    }
	}
	int dirFd = inData ? dataFd : topFd;
	std::string base = unit.substr(unit.rfind('/') + 1);
	std::string shown = top + "/" + unit;
	struct stat st;
	bool there = fstatat(dirFd, version.c_str(), &st, AT_SYMLINK_NOFOLLOW)
		== 0;
	there = there && S_ISDIR(st.st_mode);
	if (!there && SwitchedWithoutVersion(dirFd, base, version)) {
	    continue;
	}
	if (!there) {
	    *err = shown.substr(0, shown.size() - base.size()) + version
		    + ": the new version named by " + top + "/" + kJournalName
		    + " is missing; remove the journal to keep the set as "
		      "it is";
	    ok = false;
	    break;
	}
	UnitWas was = kUnitAbsent;
	if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
	    was = S_ISLNK(st.st_mode)	  ? kUnitLink
		    : S_ISDIR(st.st_mode) ? kUnitPlainDir
					  : kUnitAbsent;
	    if (was == kUnitAbsent) {
		*err = shown
			+ ": cannot complete the interrupted update: a file "
			  "of that name is in the way";
		ok = false;
		break;
	    }
	}
	if (was == kUnitLink && LinkTargetAt(dirFd, base) == version) {
	    continue;
	}
	if (!SwitchLinkAt(dirFd, base, version, version + ".link", was, shown,
		    err)) {
	    ok = false;
	    break;
	}
    }
    ok = ok && (dataFd < 0 || SyncDir(dataFd, top + "/data", err))
	    && SyncDir(topFd, top, err) && RemoveJournal(topFd, top, err);
    if (dataFd >= 0) {
	close(dataFd);
    }
    if (ok) {
	const std::string &v = entries.front().second;
	*stamp = v.substr(v.rfind('.') + 1);
    }
    return ok;
}

} // namespace maps
