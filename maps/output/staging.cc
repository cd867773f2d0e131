/*
 * staging.cc --
 *
 *	Output written into new hidden versions of each unit of the set (a
 *	region's directory, doc) and switched into place one unit at a time
 *	by renaming a symbolic link over the unit's name, all of them
 *	under the journal of journal.cc; the removal of what killed runs
 *	left behind; and the test points through which the tests stop or
 *	kill a run at a chosen moment.  Every call works through the
 *	descriptors of the set's top directory, of data/ and of each new
 *	version (see setdirs.h).
 */

#include "output/output.h"
#include "output/setdirs.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * IsStamp --
 *
 *	Tells whether `s` is a run's stamp as Staging makes it: the UTC
 *	time as YYYYMMDDTHHMMSS, a dash and the process id.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsStamp(std::string_view s)
{
    if (s.size() < 17 || s[8] != 'T' || s[15] != '-') {
	return false;
    }
    for (size_t k = 0; k < s.size(); k++) {
	if (k != 8 && k != 15 && (s[k] < '0' || s[k] > '9')) {
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * IsVersionOf --
 *
 *	Tells whether the directory entry `name` is a version of the
 *	unit `base` made by some run: ".<base>.<stamp>", or
 *	".<base>.<stamp>.link", the name under which a run makes the new
 *	link and puts a replaced plain directory aside.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsVersionOf(std::string_view name, const std::string &base)
{
    if (name.size() < base.size() + 2 || name[0] != '.'
	    || name.substr(1, base.size()) != base
	    || name[base.size() + 1] != '.') {
	return false;
    }
    std::string_view stamp = name.substr(base.size() + 2);
    constexpr std::string_view link = ".link";
    if (stamp.size() > link.size()
	    && stamp.substr(stamp.size() - link.size()) == link) {
	stamp.remove_suffix(link.size());
    }
    return IsStamp(stamp);
}

/*
 *----------------------------------------------------------------------
 *
 * UnitFiles --
 *
 *	Lists the files a run writes into a unit: the region's twelve
 *	maps and values.nc, or doc's three files.
 *
 * Results:
 *	The file names.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::vector<std::string>
UnitFiles(const std::string &name)
{
    if (name == "doc") {
	return {"legend.gif", "metadata.met", "dataset.txt"};
    }
    std::string code = name.substr(name.rfind('/') + 1);
    std::vector<std::string> files;
    for (int m = 0; m < kMonths; m++) {
	files.push_back(MapFileName(code, m));
    }
    files.push_back("values.nc");
    return files;
}

/*
 *----------------------------------------------------------------------
 *
 * IsJournalTemporary --
 *
 *	Tells whether `name` is the temporary file of a journal that a
 *	killed run left in the top directory: ".marlume-maps.journal.<stamp>".
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsJournalTemporary(std::string_view name)
{
    std::string_view journal = kJournalName;
    return name.size() > journal.size() + 1
	    && name.substr(0, journal.size()) == journal
	    && name[journal.size()] == '.'
	    && IsStamp(name.substr(journal.size() + 1));
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * IsOlderTemporary --
 *
 *	Tells whether `name` is a temporary file that runs of older
 *	versions left in a unit's plain directory: ".<file>.XXXXXX" or
 *	".<file>.XXXXXX.old" for one of the unit's files.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsOlderTemporary(std::string_view name, const std::vector<std::string> &files)
{
    if (name.size() > 4 && name.substr(name.size() - 4) == ".old") {
	name.remove_suffix(4);
    }
    for (const std::string &f : files) {
	if (name.size() == f.size() + 8 && name[0] == '.'
		&& name.substr(1, f.size()) == f && name[f.size() + 1] == '.') {
	    bool ok = true;
	    for (char c : name.substr(f.size() + 2)) {
		ok = ok && std::isalnum(static_cast<unsigned char>(c));
	    }
	    if (ok) {
		return true;
	    }
	}
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * IsUnitFile --
 *
 *	Tells whether `name` is one of `files` or a temporary of an
 *	older run.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
IsUnitFile(const std::string &name, const std::vector<std::string> &files)
{
    for (const std::string &f : files) {
	if (name == f) {
	    return true;
	}
    }
    return IsOlderTemporary(name, files);
}

/*
 *----------------------------------------------------------------------
 *
 * CleanUnitDir --
 *
 *	In the directory `dirFd` (shown as `shown`), which holds the unit
 *	`base` of the set, removes every version of the unit that its
 *	link does not point at, and in a plain directory of the unit the
 *	temporaries of older versions.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Removes files and directories; appends warnings to *warnings.
 *
 *----------------------------------------------------------------------
 */

void
CleanUnitDir(int dirFd, const std::string &shown, const std::string &base,
	const std::string &unitName, const std::vector<std::string> &names,
	std::vector<std::string> *warnings)
{
    std::string current = LinkTargetAt(dirFd, base);
    for (const std::string &n : names) {
	if (n != current && IsVersionOf(n, base)) {
	    RemoveVersionAt(dirFd, n, unitName, shown + "/" + n, warnings);
	}
    }
    int unitFd = openat(dirFd, base.c_str(),
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> inside;
    if (unitFd >= 0 && ListDirAt(unitFd, ".", &inside)) {
	std::vector<std::string> files = UnitFiles(unitName);
	for (const std::string &n : inside) {
	    if (IsOlderTemporary(n, files)) {
		unlinkat(unitFd, n.c_str(), 0);
	    }
	}
    }
    if (unitFd >= 0) {
	close(unitFd);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ListDirAt --
 *
 *	Reads the entries but "." and ".." of the directory `name` in
 *	`dirFd` ("." for that directory itself), not following a link.
 *
 * Results:
 *	true with the names appended to *names; false when the directory
 *	cannot be read, with errno set.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
ListDirAt(int dirFd, const std::string &name, std::vector<std::string> *names)
{
    int fd = openat(dirFd, name.c_str(),
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
	int code = errno;
	if (fd >= 0) {
	    close(fd);
	}
	errno = code;
	return false;
    }
    while (struct dirent *e = readdir(d)) {
	std::string n = e->d_name;
	if (n != "." && n != "..") {
	    names->push_back(n);
	}
    }
    closedir(d);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * LinkTargetAt --
 *
 *	Reads the symbolic link `name` in `dirFd`.
 *
 * Results:
 *	Its target, or "" when it is not a symbolic link.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
LinkTargetAt(int dirFd, const std::string &name)
{
    char buf[4096];
    ssize_t n = readlinkat(dirFd, name.c_str(), buf, sizeof buf);
    return n > 0 && static_cast<size_t>(n) < sizeof buf
	    ? std::string(buf, static_cast<size_t>(n))
	    : std::string();
}

/*
 *----------------------------------------------------------------------
 *
 * RemoveVersionAt --
 *
 *	Removes the version `name` in `dirFd` (shown as `shown`) of the
 *	unit `unitName`: a link, or a directory of the unit's files and
 *	older runs' temporaries.  A directory that holds anything else
 *	(put there by hand, through the unit's link) keeps that and
 *	stays.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Removes files and the directory; appends a warning naming what
 *	stays to *warnings.
 *
 *----------------------------------------------------------------------
 */

void
RemoveVersionAt(int dirFd, const std::string &name, const std::string &unitName,
	const std::string &shown, std::vector<std::string> *warnings)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
	return;
    }
    if (!S_ISDIR(st.st_mode)) {
	unlinkat(dirFd, name.c_str(), 0);
	return;
    }
    int fd = openat(dirFd, name.c_str(),
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names, foreign;
    if (fd >= 0) {
	ListDirAt(fd, ".", &names);
    }
    std::vector<std::string> files = UnitFiles(unitName);
    for (const std::string &n : names) {
	if (!IsUnitFile(n, files)
		|| fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
		|| !S_ISREG(st.st_mode) || unlinkat(fd, n.c_str(), 0) != 0) {
	    foreign.push_back(n);
	}
    }
    if (fd >= 0) {
	close(fd);
    }
    if (!foreign.empty()) {
	warnings->push_back(shown + ": kept, as it holds " + foreign[0]
		+ (foreign.size() > 1 ? " and more" : "")
		+ ", which marlume-maps did not write");
    } else if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
	warnings->push_back(shown + ": cannot remove: " + std::strerror(errno));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MapFileName --
 *
 *	Names the map of a region and a month.
 *
 * Results:
 *	"m_<mon><code>.gif", as m_janna.gif for January of na.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
MapFileName(const std::string &code, int month)
{
    return std::string("m_") + kMonthCodes[month] + code + ".gif";
}

/*
 *----------------------------------------------------------------------
 *
 * RemoveLeftovers --
 *
 *	Removes from the set in the top directory `topFd` (shown as `top`)
 *	what killed or failed runs left: versions of a region or of doc that no link points at
 *	(staged by a run that did not commit, or replaced by one killed
 *	before it removed them) and the temporary files of older
 *	versions and of journals.  Only entries named as runs name them
 *	are touched, and of those only the files a run writes (see
 *	RemoveVersionAt).  A pending journal must have been rolled
 *	forward first (RollForward), so that the versions it names are
 *	pointed at.  The
 *	caller must hold the output directory's lock, so that no running
 *	process owns any of them.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Removes files and directories; appends warnings of what stays to
 *	*warnings.
 *
 *----------------------------------------------------------------------
 */

void
RemoveLeftovers(int topFd, const std::string &top,
	std::vector<std::string> *warnings)
{
    std::vector<std::string> names;
    int dataFd = openat(topFd, "data",
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dataFd >= 0 && ListDirAt(dataFd, ".", &names)) {
	for (const Region &r : kRegions) {
	    CleanUnitDir(dataFd, top + "/data", r.code,
		    std::string("data/") + r.code, names, warnings);
	}
    }
    if (dataFd >= 0) {
	close(dataFd);
    }
    names.clear();
    if (ListDirAt(topFd, ".", &names)) {
	CleanUnitDir(topFd, top, "doc", "doc", names, warnings);
	for (const std::string &n : names) {
	    if (IsJournalTemporary(n)) {
		unlinkat(topFd, n.c_str(), 0);
	    }
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * TestPoint --
 *
 *	For the tests only.  When the environment variable
 *	MARLUME_MAPS_TEST_POINT is "<name>:stop" the process stops
 *	itself (SIGSTOP) at the point `name`; when it is "<name>:kill"
 *	it kills itself (SIGKILL) there.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	May stop or kill the process; otherwise none.
 *
 *----------------------------------------------------------------------
 */

void
TestPoint(const std::string &name)
{
    const char *want = std::getenv("MARLUME_MAPS_TEST_POINT");
    if (!want) {
	return;
    }
    std::string_view w(want);
    if (w == name + ":stop") {
	raise(SIGSTOP);
    } else if (w == name + ":kill") {
	raise(SIGKILL);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Staging --
 *
 *	Prepares to write below the directory `top`, with a stamp that
 *	names this run's versions: the UTC time and the process id.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Staging::Staging(std::string top) : top_(std::move(top))
{
    std::time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &utc);
    stamp_ = std::string(buf) + "-" + std::to_string(getpid());
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::~Staging --
 *
 *	Before Commit, undoes what the staging made (see Abort); closes
 *	the descriptors it opened.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	As Abort, unless committed.
 *
 *----------------------------------------------------------------------
 */

Staging::~Staging()
{
    if (!committed_) {
	Abort();
    }
    for (Unit &u : units_) {
	if (u.versionFd >= 0) {
	    close(u.versionFd);
	}
    }
    if (dataFd_ >= 0) {
	close(dataFd_);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Abort --
 *
 *	Removes the new versions (but that of a unit that could not be
 *	switched back) and data/ when this run created it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Removes files and directories.
 *
 *----------------------------------------------------------------------
 */

void
Staging::Abort()
{
    std::vector<std::string> ignored;
    for (const Unit &u : units_) {
	if (u.made && !u.switched) {
	    RemoveVersionAt(u.dirFd, u.version, u.name, u.version, &ignored);
	}
    }
    if (madeData_) {
	unlinkat(topFd_, "data", AT_REMOVEDIR);
	madeData_ = false;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Path --
 *
 *	Names a file of the set as users see it.
 *
 * Results:
 *	`relPath` below the top directory.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Staging::Path(const std::string &relPath) const
{
    return top_ + "/" + relPath;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Find --
 *
 *	Finds the unit of a file of the set ("data/na/m_janna.gif").
 *
 * Results:
 *	The unit, with the file's name in it in *file; NULL with a
 *	message in *err when no unit holds it.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

const Staging::Unit *
Staging::Find(const std::string &relPath, std::string *file,
	std::string *err) const
{
    for (const Unit &u : units_) {
	if (relPath.compare(0, u.name.size() + 1, u.name + "/") == 0
		&& relPath.find('/', u.name.size() + 1) == std::string::npos
		&& relPath.size() > u.name.size() + 1) {
	    *file = relPath.substr(u.name.size() + 1);
	    return &u;
	}
    }
    *err = Path(relPath) + ": not in any unit of the set";
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Inspect --
 *
 *	Finds what the unit's name is now: missing, a symbolic link
 *	(whose target is kept), or a plain directory from an older run,
 *	which may hold only the unit's own files and the temporaries of
 *	older runs.
 *
 * Results:
 *	true with unit->was (and unit->oldTarget) set; false with a
 *	message in *err for anything else.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Staging::Inspect(Unit *unit, std::string *err) const
{
    std::string path = Path(unit->name);
    struct stat st;
    if (fstatat(unit->dirFd, unit->base.c_str(), &st, AT_SYMLINK_NOFOLLOW)
	    != 0) {
	if (errno != ENOENT) {
	    *err = path + ": " + std::strerror(errno);
	    return false;
	}
	unit->was = kUnitAbsent;
	return true;
    }
    if (S_ISLNK(st.st_mode)) {
	unit->was = kUnitLink;
	unit->oldTarget = LinkTargetAt(unit->dirFd, unit->base);
	return true;
    }
    if (!S_ISDIR(st.st_mode)) {
	*err = path
		+ ": cannot create directory: a file of that name is "
		  "in the way";
	return false;
    }
    std::vector<std::string> names;
    if (!ListDirAt(unit->dirFd, unit->base, &names)) {
	*err = path + ": cannot read directory: " + std::strerror(errno);
	return false;
    }
    std::vector<std::string> files = UnitFiles(unit->name);
    for (const std::string &n : names) {
	if (!IsUnitFile(n, files)) {
	    *err = path + ": holds " + n
		    + ", which marlume-maps did not "
		      "write; move it out of the way to replace the set";
	    return false;
	}
    }
    unit->was = kUnitPlainDir;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::OpenData --
 *
 *	Opens data/ below the top directory once, creating it when
 *	missing (and syncing the top directory then).  A data/ that is a
 *	symbolic link is refused: a run cleans and switches only inside
 *	its own set.
 *
 * Results:
 *	true; false with a message in *err.
 *
 * Side effects:
 *	May create data/, which Abort removes again.
 *
 *----------------------------------------------------------------------
 */

bool
Staging::OpenData(std::string *err)
{
    std::string shown = top_ + "/data";
    if (mkdirat(topFd_, "data", 0777) == 0) {
	madeData_ = true;
	if (!SyncDir(topFd_, top_, err)) {
	    return false;
	}
    } else if (errno != EEXIST) {
	*err = shown + ": cannot create directory: " + std::strerror(errno);
	return false;
    }
    dataFd_ = openat(topFd_, "data",
	    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dataFd_ < 0) {
	int code = errno;
	struct stat st;
	bool link = fstatat(topFd_, "data", &st, AT_SYMLINK_NOFOLLOW) == 0
		&& S_ISLNK(st.st_mode);
	*err = shown + ": cannot create directory: "
		+ (link ? "a symbolic link is in the way (the set's data "
			  "must be a directory)"
				: code == ENOTDIR
				? "a file of that name is in the way"
				: std::strerror(code));
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Begin --
 *
 *	Sets up the units named in `units` ("data/<code>" or "doc") in
 *	the top directory `topFd`, which stays open while the object
 *	lives: checks what each name is now, creates data/ when missing
 *	and each unit's new version directory, and opens the latter.
 *
 * Results:
 *	true; false with a message in *err, after which the destructor
 *	removes what was made.
 *
 * Side effects:
 *	Creates directories.
 *
 *----------------------------------------------------------------------
 */

bool
Staging::Begin(int topFd, const std::vector<std::string> &units,
	std::string *err)
{
    topFd_ = topFd;
    for (const std::string &name : units) {
	Unit u;
	u.name = name;
	size_t slash = name.rfind('/');
	u.base = name.substr(slash == std::string::npos ? 0 : slash + 1);
	u.version = "." + u.base + "." + stamp_;
	u.aside = u.version + ".link";
	if (slash != std::string::npos && dataFd_ < 0 && !OpenData(err)) {
	    return false;
	}
	u.dirFd = slash == std::string::npos ? topFd_ : dataFd_;
	if (!Inspect(&u, err)) {
	    return false;
	}
	std::string shown = Path(name.substr(0, slash + 1) + u.version);
	if (mkdirat(u.dirFd, u.version.c_str(), 0777) != 0) {
	    *err = shown + ": cannot create directory: " + std::strerror(errno);
	    return false;
	}
	u.made = true;
	u.versionFd = openat(u.dirFd, u.version.c_str(),
		O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	units_.push_back(u);
	if (units_.back().versionFd < 0) {
	    *err = shown + ": cannot open directory: " + std::strerror(errno);
	    return false;
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Open --
 *
 *	Creates the file `relPath` ("data/na/m_janna.gif") in the new
 *	version of its unit.  Whatever is written into a unit's new
 *	version is synced and committed with it.  Safe to call from any
 *	thread once Begin has returned.
 *
 * Results:
 *	The file's descriptor, or -1 with a message in *err.
 *
 * Side effects:
 *	Creates the file.
 *
 *----------------------------------------------------------------------
 */

int
Staging::Open(const std::string &relPath, std::string *err)
{
    std::string file;
    const Unit *u = Find(relPath, &file, err);
    if (!u) {
	return -1;
    }
    int fd = openat(u->versionFd, file.c_str(),
	    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
	*err = Path(relPath) + ": cannot create: " + std::strerror(errno);
    }
    return fd;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::StartWriteback --
 *
 *	Starts writing the complete file `relPath` of a new version to the
 *	disk (sync_file_range, without waiting), so that the commit's
 *	syncs find most of the set written.  Safe to call from any thread
 *	once Begin has returned.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Starts the disk's work.
 *
 *----------------------------------------------------------------------
 */

void
Staging::StartWriteback(const std::string &relPath) const
{
    std::string file, ignored;
    const Unit *u = Find(relPath, &file, &ignored);
    int fd = u ? openat(u->versionFd, file.c_str(),
			 O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
	       : -1;
    if (fd >= 0) {
	sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
	close(fd);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Switch --
 *
 *	Points the unit's name at its new version in one step (see
 *	SwitchLinkAt).  The unit must still be what Inspect found.
 *
 * Results:
 *	true; false with a message in *err, nothing changed then.
 *
 * Side effects:
 *	Replaces the unit's name; marks the unit switched.
 *
 *----------------------------------------------------------------------
 */

bool
Staging::Switch(Unit *unit, std::string *err)
{
    Unit now = *unit;
    if (!Inspect(&now, err)) {
	return false;
    }
    std::string path = Path(unit->name);
    if (now.was != unit->was || now.oldTarget != unit->oldTarget) {
	*err = path + ": changed while the maps were made; nothing replaced";
	return false;
    }
    if (!SwitchLinkAt(unit->dirFd, unit->base, unit->version, unit->aside,
		unit->was, path, err)) {
	return false;
    }
    unit->switched = true;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Unswitch --
 *
 *	Takes a switched unit back to what it was (see UnswitchAt).
 *	Should that fail the unit stays switched, and its new version is
 *	kept rather than left dangling.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Replaces the unit's name again.
 *
 *----------------------------------------------------------------------
 */

void
Staging::Unswitch(Unit *unit)
{
    unit->switched = !UnswitchAt(unit->dirFd, unit->base, unit->version,
	    unit->aside, unit->was, unit->oldTarget);
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::SyncVersions --
 *
 *	Makes the new versions durable before anything refers to them:
 *	every file in each (whoever wrote it), each version directory,
 *	then data/ and the top directory that hold the versions' names.
 *
 * Results:
 *	true; false with a message naming what failed in *err.
 *
 * Side effects:
 *	Waits for the disk.
 *
 *----------------------------------------------------------------------
 */

bool
Staging::SyncVersions(std::string *err)
{
    for (const Unit &u : units_) {
	std::string shown = Path(
		u.name.substr(0, u.name.size() - u.base.size()) + u.version);
	if (!SyncFilesIn(u.versionFd, shown, err)) {
	    return false;
	}
    }
    return (dataFd_ < 0 || SyncDir(dataFd_, top_ + "/data", err))
	    && SyncDir(topFd_, top_, err);
}

/*
 *----------------------------------------------------------------------
 *
 * Staging::Commit --
 *
 *	Puts the new set in place as a whole.  The new versions are
 *	synced, then the journal listing them is written and synced;
 *	each unit is switched to its new version in the order given to
 *	Begin; the switches are synced and the journal removed; then the
 *	versions replaced are removed: the old link's target when a run
 *	made it, or the plain directory put aside (see RemoveVersionAt
 *	for what is kept; Warnings tells of it).  Should a switch fail,
 *	the units already switched are taken back, the journal goes and
 *	the run changes nothing (the destructor removes the new
 *	versions).  A kill after the journal is in place leaves it there,
 *	and the next run into the set completes the update first
 *	(RollForward); a kill before leaves the old set whole.
 *
 * Results:
 *	true; false with a message naming the unit in *err.
 *
 * Side effects:
 *	Switches the units and removes the old versions; passes the test
 *	points "staged" (versions synced), "journal" (its temporary file
 *	written), "commit-0" to "commit-N" (N units switched) and
 *	"committed" (journal removed).
 *
 *----------------------------------------------------------------------
 */

bool
Staging::Commit(std::string *err)
{
    if (!SyncVersions(err)) {
	return false;
    }
    TestPoint("staged");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Unit &u : units_) {
	entries.emplace_back(u.name, u.version);
    }
    if (!WriteJournal(topFd_, top_, stamp_, entries, err)) {
	return false;
    }
    for (size_t k = 0; k < units_.size(); k++) {
	TestPoint("commit-" + std::to_string(k));
	if (Switch(&units_[k], err)) {
	    continue;
	}
	bool back = true;
	for (size_t j = k; j-- > 0;) {
	    Unswitch(&units_[j]);
	    back = back && !units_[j].switched;
	}
	std::string ignored;
	if (back && (dataFd_ < 0 || SyncDir(dataFd_, top_, &ignored))
		&& SyncDir(topFd_, top_, &ignored)
		&& RemoveJournal(topFd_, top_, &ignored)) {
	    return false;
	}
	/* The journal stays, the set being partly switched: every new
	 * version it names is kept for the next run to roll forward. */
	for (Unit &u : units_) {
	    u.switched = true;
	}
	return false;
    }
    committed_ = true;
    TestPoint("commit-" + std::to_string(units_.size()));
    std::string failed;
    if (!(dataFd_ < 0 || SyncDir(dataFd_, top_ + "/data", &failed))
	    || !SyncDir(topFd_, top_, &failed)
	    || !RemoveJournal(topFd_, top_, &failed)) {
	warnings_.push_back(failed
		+ "; the set is complete, and the next run into it ends "
		  "the update");
	return true;
    }
    TestPoint("committed");
    for (const Unit &u : units_) {
	std::string shownDir = Path(
		u.name.substr(0, u.name.size() - u.base.size()));
	if (u.was == kUnitPlainDir) {
	    RemoveVersionAt(u.dirFd, u.aside, u.name, shownDir + u.aside,
		    &warnings_);
	} else if (u.was == kUnitLink && IsVersionOf(u.oldTarget, u.base)) {
	    RemoveVersionAt(u.dirFd, u.oldTarget, u.name,
		    shownDir + u.oldTarget, &warnings_);
	}
    }
    return true;
}

} // namespace maps
