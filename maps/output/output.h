/*
 * output.h --
 *
 *	The output stage of marlume-maps: a map rendered into palette
 *	indices (render.cc) and encoded as GIF (gifwrite.cc), the legend
 *	image (legend.cc), the maps of a set made and written on every core,
 *	one job a map from its field to its file (write.cc),
 *	the documentation texts doc/dataset.txt (dataset.cc) and
 *	doc/metadata.met (metadata.cc), each region's exact values in
 *	data/<code>/values.nc (values.cc, its chunks deflated ahead on the
 *	workers in deflate.cc), the output directory and its lock
 *	(outdir.cc) and the rules of its path (pathrules.cc), the set staged
 *	in new versions of its directories (staging.cc) and switched into
 *	place as a whole (switch.cc) under a journal that the next run rolls
 *	forward after a kill (journal.cc).  The Windows forms are the
 *	*_win.cc files.
 */

#ifndef MARLUME_MAPS_OUTPUT_H
#define MARLUME_MAPS_OUTPUT_H

#include "core/core.h"
#include "fields/fields.h"
#include "input/input.h"

#include <string>
#include <vector>

namespace maps {

/*
 * Exit statuses of marlume-maps.  A run ended by one of the signals it
 * catches (SIGHUP, SIGINT, SIGPIPE, SIGTERM) ends by that signal once it
 * has cleaned up, which the shell reports as 128 plus its number.
 */
enum ExitStatus {
    kExitOk = 0,		/* the set was made */
    kExitFailure = 1,		/* the run failed; the output is as it was */
    kExitUsage = 2,		/* the command line is wrong */
    kExitBusy = 3,		/* another run is writing into the output */
    kExitSignal = 128,		/* plus the signal's number */
};

/* Pixel counts of one map, or of a region's maps summed. */
struct MapStats {
    long sea = 0, land = 0, noData = 0, clamped = 0;
};

/* render.cc */
MapStats RenderMap(const LandMask &land, const std::vector<float> &values,
	std::vector<uint8_t> *pixels);

/* gifwrite.cc */
bool WriteGif(int fd, int width, int height, const uint8_t *pixels,
	std::string *err);

/* legend.cc */
void RenderLegend(int *width, int *height, std::vector<uint8_t> *pixels);

/*
 * What doc/dataset.txt says about the data set: its title and publisher
 * in the source's own words (or as given on the command line) and the
 * years its maps average.  Any field may be unknown (empty, or
 * haveYears false).
 */
struct DatasetFacts {
    std::string title;
    std::string publisher;
    std::string publisherSource;	/* where the publisher came from */
    std::string quantity;	/* what the maps show, when not surface SST */
    bool titleGiven = false;		/* title from --title */
    bool haveYears = false;
    int firstYear = 0, lastYear = 0;
};

/* dataset.cc */
std::string PublisherOf(const std::vector<Attribute> &global,
	std::string *source);
DatasetFacts DatasetFromAttributes(const std::vector<Attribute> &global);
std::string DatasetQuantity(const SstSource &source);
std::string DatasetText(const DatasetFacts &facts);

/* What doc/metadata.met describes: the run and what it made. */
struct RunFacts {
    const SstSource *source;
    const MonthlyFields *fields;
    const ReliefMask *relief;		/* NULL without a relief grid */
    std::vector<const Region *> regions;
    std::vector<MapStats> regionStats;	/* summed over the months */
    std::vector<std::string> notes;
    int fillReach;			/* in source cells */
    int fillPixels;			/* the same in pixels */
    long filledCells;			/* pixels filled, all maps */
    const DatasetFacts *dataset;
};

/* metadata.cc */
std::string MetadataText(const RunFacts &facts);

/*
 * The output directory of a run: checked, created with its parents when
 * missing, opened once (every later step works through that descriptor,
 * so that the path swapped during the run cannot turn the work to
 * another directory), and locked against other runs (flock on
 * .marlume-maps.lock in it, held until the object is destroyed, which
 * removes the file).  Destroying the object before Keep removes the
 * directories it created.
 */
class OutputDir {
public:
    explicit OutputDir(std::string path);
    ~OutputDir();
    OutputDir(const OutputDir &) = delete;
    OutputDir &operator=(const OutputDir &) = delete;

    bool Check(bool *exists, std::string *err) const;
    bool Create(std::string *err);
    bool Open(std::string *err);
    int Lock(std::string *err);
    void Keep() { keep_ = true; }
    int Fd() const { return fd_; }
    static const char *LockName();

private:
    struct Made {
	int parentFd;		/* the directory it was made in */
	std::string name;
    };
    std::string path_;
    std::vector<Made> created_;
    int fd_ = -1;
    int lockFd_ = -1;
    bool keep_ = false;
};

/*
 * The journal of an update in the top directory of a set: there from
 * before the first unit is switched until the last switch is durable.
 */
constexpr const char *kJournalName = ".marlume-maps.journal";

/* What the name of a unit of the set is when a run finds it. */
enum UnitWas { kUnitAbsent, kUnitLink, kUnitPlainDir };

/*
 * Output staged in versions and committed as a whole.  Each unit of the
 * set, a region's directory data/<code> or doc, is written into a new
 * hidden directory beside it (data/.<code>.<stamp>, .doc.<stamp>), and
 * the unit's own name is a symbolic link to its current version.  Any
 * file written into a unit's new version (Open, or StagedPath for a
 * library that wants a path) is synced and committed with it.  Commit
 * syncs the versions, writes the journal that lists them
 * (DIR/.marlume-maps.journal), points each link at its new version with
 * one rename, syncs, and removes the journal and then the old versions;
 * a run killed after the journal is in place is completed by the next
 * (RollForward), one killed before leaves the old set.  A unit that is
 * still a plain directory from an older run is swapped for the link in
 * one step (renameat2 RENAME_EXCHANGE).  All of it works through the
 * top directory's descriptor given to Begin.  Destroying the object
 * before Commit removes the new versions and data/ when it made it, so
 * that a failed run changes nothing.
 */
class Staging {
public:
    explicit Staging(std::string top);
    ~Staging();
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    bool Begin(int topFd, const std::vector<std::string> &units,
	    std::string *err);
    int Open(const std::string &relPath, std::string *err);
    std::string StagedPath(const std::string &relPath,
	    std::string *err) const;
    void StartWriteback(const std::string &relPath) const;
    bool Commit(std::string *err);
    std::string Path(const std::string &relPath) const;
    const std::vector<std::string> &Warnings() const { return warnings_; }

private:
    struct Unit {
	std::string name;	/* "data/na", "doc" */
	std::string base;	/* "na", "doc" */
	std::string version;	/* ".na.<stamp>", beside it */
	std::string aside;	/* ".na.<stamp>.link", beside it */
	int dirFd = -1;		/* the directory holding it (not owned) */
	int versionFd = -1;	/* the new version, once made */
	UnitWas was = kUnitAbsent;
	std::string oldTarget;	/* the link's target, for a link */
	bool made = false;	/* version directory created */
	bool switched = false;
    };
    const Unit *Find(const std::string &relPath, std::string *file,
	    std::string *err) const;
    bool Inspect(Unit *unit, std::string *err) const;
    bool OpenData(std::string *err);
    bool SyncVersions(std::string *err);
    bool Switch(Unit *unit, std::string *err);
    void Unswitch(Unit *unit);
    void Abort();

    std::string top_;
    std::string stamp_;
    int topFd_ = -1;		/* not owned */
    int dataFd_ = -1;
    bool madeData_ = false;
    std::vector<Unit> units_;
    std::vector<std::string> warnings_;
    bool committed_ = false;
};

/* pathrules.cc, pathrules_win.cc */
size_t PathRootLength(const std::string &path);
bool IsPathSeparator(char c);

/* staging.cc */
std::string MapFileName(const std::string &code, int month);
void RemoveLeftovers(int topFd, const std::string &top,
	std::vector<std::string> *warnings);
void TestPoint(const std::string &name);

/* journal.cc */
bool RollForward(int topFd, const std::string &top, std::string *stamp,
	std::string *err);


/*
 * The global attributes of a set's values.nc files besides Conventions:
 * the data set's title (empty when unknown; each file's title adds its
 * region), what the values were made from, and the history line of the
 * run before the source's own history.
 */
struct ValuesFacts {
    std::string title;
    std::string source;
    std::string history;
};

/* The largest magnitude of a value in values.nc: 100 degrees Celsius,
 * in hundredths. */
constexpr int kValueLimit = 10000;

/*
 * The deflate level of sst and surface, with shuffle.  On the sample set
 * level 1 makes files of 1.6 MB a region against 1.46 MB at level 4 and
 * 1.38 MB at level 9, for half the time of level 4 and a tenth of that
 * of level 9 (figures of tests/bench/maps.sh in maps/README.md).
 */
constexpr int kValuesDeflateLevel = 1;

/*
 * A chunk of values.nc deflated ahead (deflate.cc): the packed values
 * it holds and their bytes as HDF5's shuffle and deflate filters make
 * them (empty when not made).
 */
struct DeflatedChunk {
    const int16_t *values = nullptr;
    size_t count = 0;
    int level = 0;
    std::vector<unsigned char> bytes;
};

/* The chunks the deflate filter hands HDF5 while the object lives. */
class DeflateAhead {
public:
    explicit DeflateAhead(const std::vector<DeflatedChunk> *chunks);
    ~DeflateAhead();
    DeflateAhead(const DeflateAhead &) = delete;
    DeflateAhead &operator=(const DeflateAhead &) = delete;
};

/* deflate.cc */
bool InstallDeflateAhead();
void DeflateChunk(const int16_t *values, size_t count, int level,
	std::vector<unsigned char> *scratch, std::vector<unsigned char> *out,
	DeflatedChunk *chunk);

/* values.cc */
void ValueClass(int row, int *loPtr, int *hiPtr);
int16_t PackValue(float celsius);
void PackValues(const LandMask &land, const std::vector<float> &values,
	const uint8_t *pixels, int16_t *out);
ValuesFacts ValuesFactsOf(const SstSource &source, const DatasetFacts &dataset,
	int fillReach);
bool WriteRegionValues(const Region &region, const LandMask &land,
	const int16_t *sst, const ValuesFacts &facts, Staging *staging,
	std::string *err);

/*
 * What the maps of a run are made from: the source, the regions' plans
 * and land masks, the monthly fields as the pass over the source made
 * them (a fine grid's are filled in place and let go map by map), the
 * reach of the coastal fill in pixels, and the values files' facts.
 */
struct MapInputs {
    const SstSource *source;
    const std::vector<RegionPlan> *plans;
    const std::vector<LandMask> *masks;
    MonthlyFields *fields;
    int reach;
    const ValuesFacts *facts;
};

/* write.cc */
bool WriteAll(int fd, const std::string &text, std::string *err);
bool WriteMaps(const MapInputs &in, Staging *staging, WorkerPool *pool,
	bool quiet, bool (*stopped)(std::string *why),
	std::vector<MapStats> *stats, long *filled, std::string *err);

} // namespace maps

#endif /* MARLUME_MAPS_OUTPUT_H */
