/*
 * convert.cc --
 *
 *	A run of marlume-maps: the output directory checked and locked, the
 *	map set made in memory stage by stage, then staged, written,
 *	documented and committed.  Reads on the main thread (the netCDF
 *	library is not thread-safe), works on every core, and switches each
 *	directory of the set to its new version only when all of them are
 *	complete.
 */

#include "convert.h"
#include "partial.h"
#include "signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace maps {

namespace {

using Clock = std::chrono::steady_clock;

/*
 *----------------------------------------------------------------------
 *
 * Seconds --
 *
 *	Measures the time since a moment.
 *
 * Results:
 *	The seconds elapsed since `since`.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

double
Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/*
 *----------------------------------------------------------------------
 *
 * Warn --
 *
 *	Prints each warning on standard error, after the program's name.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Writes to standard error.
 *
 *----------------------------------------------------------------------
 */

void
Warn(const std::vector<std::string> &warnings)
{
    for (const std::string &w : warnings) {
	std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Fail --
 *
 *	Prints the message of a failed run on standard error.
 *
 * Results:
 *	kExitFailure, the run's exit status.
 *
 * Side effects:
 *	Writes to standard error.
 *
 *----------------------------------------------------------------------
 */

int
Fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return kExitFailure;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadSource --
 *
 *	The sources stage: opens the temperature source as the options
 *	ask, prints its warnings and, unless quiet, a line that sums it
 *	up.
 *
 * Results:
 *	true with the source in set->source; false with a message naming
 *	the file in *err.
 *
 * Side effects:
 *	Opens the source's files; writes to standard output and standard
 *	error.
 *
 *----------------------------------------------------------------------
 */

bool
ReadSource(const Options &opts, MapSet *set, std::string *err)
{
    SstSource &source = set->source;
    if (!OpenSources(opts.sources, opts.source, &source, err)) {
	return false;
    }
    Warn(source.warnings);
    if (!opts.quiet) {
	std::printf("%s: %s%s: %s, %zu latitudes x %zu longitudes, %zu steps"
		    " into 12 months, %s\n",
		kProgram, opts.sources[0].c_str(),
		opts.sources.size() > 1 ? " ..." : "", source.variable.c_str(),
		source.lat.value.size(), source.lon.value.size(),
		source.steps.size(), source.conversion.c_str());
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * PlanRegions --
 *
 *	Plans every region the options ask for on the source grid, in
 *	their order, and refuses a grid that covers none of them.
 *
 * Results:
 *	true with the plans in set->plans; false with a message naming
 *	the grid's extent in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
PlanRegions(const Options &opts, MapSet *set, std::string *err)
{
    const SstSource &source = set->source;
    long covered = 0;
    for (const Region *r : opts.regions) {
	set->plans.push_back(PlanRegion(*r, source));
	covered += set->plans.back().covered;
    }
    if (covered > 0) {
	return true;
    }
    char range[160];
    std::snprintf(range, sizeof range,
	    "latitudes %g to %g, longitudes %g to %g", source.lat.value.front(),
	    source.lat.value.back(), source.lon.value.front(),
	    source.lon.value.back());
    *err = opts.sources[0] + ": the grid (" + range + ") covers none of "
	    + (opts.regions.size() == kRegionCount ? "the nine regions"
						   : "the chosen regions");
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * MaskSet --
 *
 *	The mask stage: makes the land masks of the set from the relief
 *	grid, if there is one, and the monthly fields, on the threads of
 *	`pool`, and unless quiet prints a line on the relief grid.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets set->masks and finishes set->relief; writes to standard
 *	output.
 *
 *----------------------------------------------------------------------
 */

void
MaskSet(const Options &opts, WorkerPool *pool, MapSet *set)
{
    ReliefMask *relief = set->haveRelief ? &set->relief : nullptr;
    set->masks = MakeLandMasks(set->source, set->plans, set->fields, relief,
	    pool);
    if (relief && !opts.quiet) {
	std::printf("%s: %s: land mask from %s, %zu latitudes x %zu "
		    "longitudes, %ld cells below sea level cut off from "
		    "the ocean\n",
		kProgram, relief->path.c_str(), relief->variable.c_str(),
		relief->lat.value.size(), relief->lon.value.size(),
		relief->lowLandCells);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WarnEmptyRegions --
 *
 *	Warns of each region whose maps are more than 95 % without data:
 *	a source that covers little of it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Writes to standard error.
 *
 *----------------------------------------------------------------------
 */

void
WarnEmptyRegions(const std::vector<RegionPlan> &plans,
	const std::vector<MapStats> &stats)
{
    for (size_t n = 0; n < plans.size(); n++) {
	const MapStats &s = stats[n];
	double all = static_cast<double>(s.sea + s.land + s.noData);
	if (all > 0 && s.noData > 0.95 * all) {
	    std::fprintf(stderr,
		    "%s: warning: region %s (%s) is %.1f%% "
		    "without data; the source covers little of it\n",
		    kProgram, plans[n].region->code, plans[n].region->name,
		    100.0 * s.noData / all);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WarnNoLand --
 *
 *	With --no-land, warns of each region whose maps have no land
 *	although the installed land mask has land there: the source has
 *	values over land (as some do), so that its maps show no coast.
 *	Nothing when the mask is not installed.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Reads the land mask; writes to standard error.
 *
 *----------------------------------------------------------------------
 */

void
WarnNoLand(const Options &opts, const std::vector<RegionPlan> &plans,
	const std::vector<MapStats> &stats)
{
    ReliefMask mask;
    std::string err;
    if (!opts.noLand || !ReadLandMaskFile(DefaultLandMaskPath(), &mask, &err)) {
	return;
    }
    size_t nlon = mask.lon.value.size();
    for (size_t n = 0; n < plans.size(); n++) {
	if (stats[n].land > 0) {
	    continue;
	}
	const Region &r = *plans[n].region;
	std::vector<int> column(kMapSize);
	for (int x = 0; x < kMapSize; x++) {
	    column[x] = NearestOnAxis(mask.lon, PixelLongitude(r, x));
	}
	long land = 0;
	for (int y = 0; y < kMapSize; y++) {
	    int row = NearestOnAxis(mask.lat, PixelLatitude(r, y));
	    for (int x = 0; row >= 0 && x < kMapSize; x++) {
		land += column[x] >= 0
			&& mask.land[row * nlon + column[x]] != kSea;
	    }
	}
	if (land > 0) {
	    std::fprintf(stderr,
		    "%s: warning: region %s (%s) has no land in its maps, "
		    "where the land mask has %.1f%% land: the source has "
		    "values "
		    "over land; leave out --no-land to draw the coast\n",
		    kProgram, r.code, r.name,
		    100.0 * land / (double(kMapSize) * kMapSize));
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * TakeOutput --
 *
 *	Locks the open output directory `dir`, completes an update that a
 *	killed run began in it, and removes what killed runs left.
 *
 * Results:
 *	kExitOk, or the exit status after printing why the lock was not
 *	taken or the update not completed.
 *
 * Side effects:
 *	Takes the lock, names its file to the signal handler, rolls an
 *	interrupted commit forward (saying so unless quiet), removes
 *	leftovers (printing warnings of what it keeps) and passes the
 *	test point "locked".
 *
 *----------------------------------------------------------------------
 */

int
TakeOutput(OutputDir *output, const std::string &dir, bool quiet)
{
    std::string err;
    int status = output->Lock(&err);
    if (status != kExitOk) {
	std::fprintf(stderr, "%s: %s\n", kProgram, err.c_str());
	return status;
    }
    SetLockFile(output->Fd(), OutputDir::LockName());
    std::string stamp;
    if (!RollForward(output->Fd(), dir, &stamp, &err)) {
	return Fail(err);
    }
    if (!stamp.empty() && !quiet) {
	std::printf("%s: %s: completed the update of the set that run %s "
		    "began\n",
		kProgram, dir.c_str(), stamp.c_str());
    }
    std::vector<std::string> warnings;
    RemoveLeftovers(output->Fd(), dir, &warnings);
    Warn(warnings);
    TestPoint("locked");
    return kExitOk;
}

/*
 *----------------------------------------------------------------------
 *
 * StageOutput --
 *
 *	Prepares the output for writing: creates and locks the output
 *	directory when it did not exist, and begins a new version of
 *	every unit of the set.
 *
 * Results:
 *	kExitOk, or the exit status after printing what failed.
 *
 * Side effects:
 *	Creates directories; the objects remove them again when the run
 *	fails.
 *
 *----------------------------------------------------------------------
 */

int
StageOutput(const Options &opts, bool exists, OutputDir *output,
	Staging *staging)
{
    std::string err;
    if (!exists) {
	if (!output->Create(&err)) {
	    return Fail(err);
	}
	int status = TakeOutput(output, opts.output, opts.quiet);
	if (status != kExitOk) {
	    return status;
	}
    }
    std::vector<std::string> units;
    for (const Region *r : opts.regions) {
	units.push_back(std::string("data/") + r->code);
    }
    units.push_back("doc");
    if (!staging->Begin(output->Fd(), units, &err)) {
	return Fail(err);
    }
    return kExitOk;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteDocumentation --
 *
 *	The documentation stage: writes doc/metadata.met and
 *	doc/dataset.txt into the staged doc.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Writes the two files.
 *
 *----------------------------------------------------------------------
 */

bool
WriteDocumentation(const Options &opts, const MapSet &set,
	const std::vector<MapStats> &stats, Staging *staging, std::string *err)
{
    DatasetFacts dataset = SetDataset(opts, set);
    const std::pair<const char *, std::string> docs[] = {
	{"doc/metadata.met", SetMetadata(opts, set, stats, dataset)},
	{"doc/dataset.txt", DatasetText(dataset)},
    };
    for (const auto &[rel, text] : docs) {
	int fd = staging->Open(rel, err);
	if (fd < 0) {
	    return false;
	}
	if (!WriteAll(fd, text, err)) {
	    *err = staging->Path(rel) + ": cannot write: " + *err;
	    return false;
	}
    }
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ReadMapSet --
 *
 *	Makes the map set in memory up to its maps, stage by stage and
 *	each once: the source read, the regions planned, the monthly
 *	fields accumulated, the relief grid read, the source's files
 *	checked unchanged since they were opened, the values checked in
 *	the whole grid and in each region, and the land masks made.  The
 *	maps themselves, their fields sampled and their coastal gaps
 *	filled, are made one by one as they are written (WriteMaps), or
 *	all at once by MakeMapSet.  Works on the threads of `pool`; writes
 *	nothing to the output.
 *
 * Results:
 *	true with the set in *set; false with a message naming the file
 *	or what was wrong in *err.
 *
 * Side effects:
 *	Reads the files; prints the lines of ReadSource and MaskSet, the
 *	warnings of regions without values and the progress line.
 *	Throws std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

bool
ReadMapSet(const Options &opts, WorkerPool *pool, MapSet *set, std::string *err)
{
    Clock::time_point started = Clock::now();
    bool progress = !opts.quiet && isatty(STDERR_FILENO);
    if (opts.fromPartials) {
	if (!MergePartials(opts, pool, set, err)) {
	    return false;
	}
    } else if (!ReadSource(opts, set, err) || !PlanRegions(opts, set, err)
	    || !AccumulateMonths(set->source, set->plans, pool, progress,
		    nullptr, &set->fields, err)) {
	return false;
    }
    /* The land mask: the relief grid given, else the one installed
     * with the program, unless --no-land. */
    set->haveRelief = !opts.noLand;
    if (!opts.relief.empty()) {
	if (!ReadRelief(opts.relief, opts.reliefVariable, pool, &set->relief,
		    err)) {
	    return false;
	}
    } else if (!opts.noLand
	    && !ReadLandMaskFile(DefaultLandMaskPath(), &set->relief, err)) {
	return false;
    }
    std::vector<std::string> warnings;
    if ((!opts.fromPartials && !CheckSourcesUnchanged(set->source, err))
	    || !CheckValues(set->source, set->fields, err)
	    || !CheckRegionValues(set->source, set->plans, set->fields,
		    set->haveRelief, &warnings, err)) {
	return false;
    }
    Warn(warnings);
    MaskSet(opts, pool, set);
    set->fillPixels = FillReachPixels(set->source, opts.fillReach);
    set->readSeconds = Seconds(started);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeMapSet --
 *
 *	Makes the whole map set in memory, as the tests look at it:
 *	ReadMapSet, then every monthly field of every region made whole
 *	and its coastal gaps filled (FillGaps), on `opts.jobs` threads.
 *	Writes nothing to the output.
 *
 * Results:
 *	As ReadMapSet.
 *
 * Side effects:
 *	As ReadMapSet.
 *
 *----------------------------------------------------------------------
 */

bool
MakeMapSet(const Options &opts, MapSet *set, std::string *err)
{
    WorkerPool pool(opts.jobs);
    if (!ReadMapSet(opts, &pool, set, err)) {
	return false;
    }
    Clock::time_point filling = Clock::now();
    set->filled = FillGaps(set->source, set->plans, set->masks, set->fillPixels,
	    &pool, &set->fields);
    set->fillSeconds = Seconds(filling);
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SetDataset --
 *
 *	Works out what doc/dataset.txt says of the set: the source's
 *	attributes, the years averaged when the source is a series, the
 *	title and publisher the command line gives, the source file's
 *	name as the title of a source that has none, and what the maps
 *	show when that is not the sea-surface temperature.
 *
 * Results:
 *	The facts.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

DatasetFacts
SetDataset(const Options &opts, const MapSet &set)
{
    const SstSource &source = set.source;
    DatasetFacts dataset = DatasetFromAttributes(source.global);
    /* A series names the years it averaged; a climatology's own time
     * axis says nothing of them, so its coverage attributes stay. */
    if (IsSeries(source) && source.firstYear != kNoYear) {
	dataset.haveYears = true;
	dataset.firstYear = source.firstYear;
	dataset.lastYear = source.lastYear;
    }
    if (opts.titleGiven) {
	dataset.title = opts.title;
	dataset.titleGiven = true;
    } else if (dataset.title.find_first_not_of(" \t\r\n") == std::string::npos
	    && !source.files.empty()) {
	/* Untitled: the set is named after its (first) source file rather
	 * than left for the viewer to call by another set's name. */
	const std::string &path = source.files[0].path;
	dataset.title = path.substr(path.find_last_of('/') + 1);
    }
    dataset.quantity = DatasetQuantity(source);
    if (opts.publisherGiven) {
	dataset.publisher = opts.publisher;
	dataset.publisherSource = "the command line";
    }
    return dataset;
}

/*
 *----------------------------------------------------------------------
 *
 * SetMetadata --
 *
 *	Writes the text of doc/metadata.met for a set whose maps had the
 *	pixel counts `stats`.
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
SetMetadata(const Options &opts, const MapSet &set,
	const std::vector<MapStats> &stats, const DatasetFacts &dataset)
{
    RunFacts facts{&set.source, &set.fields,
	set.haveRelief ? &set.relief : nullptr, opts.regions, stats, opts.notes,
	opts.fillReach, set.fillPixels, set.filled, &dataset};
    return MetadataText(facts);
}

/*
 *----------------------------------------------------------------------
 *
 * Convert --
 *
 *	The whole run, as a pipeline: the output directory checked, and
 *	locked when it exists (so that a second run is refused before
 *	reading); the map set made (MakeMapSet); the output created and
 *	locked when it was missing, and staged; the maps rendered and
 *	written, and beside them each region's values.nc; the
 *	documentation written; the set committed.
 *
 * Results:
 *	The exit status; on failure, after printing the error, with the
 *	output as it was.
 *
 * Side effects:
 *	Writes the set; catches the signals for the length of the run.
 *
 *----------------------------------------------------------------------
 */

int
Convert(const Options &opts)
{
    Clock::time_point started = Clock::now();
    /* Declared first so that it goes last: the signals stay caught until
     * the staging's and the output's destructors have removed what an
     * aborted run made. */
    SignalGuard signals;
    signals.Catch();
    OutputDir output(opts.output);
    bool exists;
    std::string err;
    if (!output.Check(&exists, &err)) {
	return Fail(err);
    }
    if (exists) {
	if (!output.Open(&err)) {
	    return Fail(err);
	}
	int status = TakeOutput(&output, opts.output, opts.quiet);
	if (status != kExitOk) {
	    return status;
	}
    }

    WorkerPool pool(opts.jobs);
    MapSet set;
    if (!ReadMapSet(opts, &pool, &set, &err)) {
	return Fail(err);
    }

    DeferSignals();
    Staging staging(opts.output);
    int status = StageOutput(opts, exists, &output, &staging);
    if (status != kExitOk) {
	return status;
    }
    Clock::time_point writing = Clock::now();
    std::vector<MapStats> stats;
    ValuesFacts facts = ValuesFactsOf(set.source, SetDataset(opts, set),
	    opts.fillReach);
    MapInputs in{&set.source, &set.plans, &set.masks, &set.fields,
	set.fillPixels, &facts};
    if (!WriteMaps(in, &staging, &pool, opts.quiet, Interrupted, &stats,
		&set.filled, &err)) {
	return Fail(err);
    }
    double mapsTime = Seconds(writing);
    WarnEmptyRegions(set.plans, stats);
    WarnNoLand(opts, set.plans, stats);

    if (!WriteDocumentation(opts, set, stats, &staging, &err)
	    || Interrupted(&err)) {
	return Fail(err);
    }
    Clock::time_point committing = Clock::now();
    if (!staging.Commit(&err)) {
	return Fail(err);
    }
    double commitTime = Seconds(committing);
    output.Keep();
    Warn(staging.Warnings());
    if (!opts.quiet) {
	std::printf("%s: made %zu maps (%zu region%s x 12 months) and their "
		    "values.nc in %s/data, "
		    "%s/doc/legend.gif, metadata.met and dataset.txt\n",
		kProgram, set.plans.size() * kMonths, set.plans.size(),
		set.plans.size() == 1 ? "" : "s", opts.output.c_str(),
		opts.output.c_str());
	std::printf("%s: %.2f s on %d threads (reading %.2f s, maps %.2f s, "
		    "commit %.2f s)\n",
		kProgram, Seconds(started), pool.Threads(), set.readSeconds,
		mapsTime, commitTime);
	std::fflush(stdout);
    }
    return kExitOk;
}

/*
 *----------------------------------------------------------------------
 *
 * Recover --
 *
 *	marlume-maps --recover DIR: completes in the existing set DIR an
 *	update that a killed run began, and removes what killed runs
 *	left, as every run into DIR does before it reads its source.
 *
 * Results:
 *	The exit status: kExitOk, kExitBusy while another run writes into
 *	DIR, kExitFailure after printing why.
 *
 * Side effects:
 *	As TakeOutput; unless quiet, says when there was nothing to
 *	complete.
 *
 *----------------------------------------------------------------------
 */

int
Recover(const Options &opts)
{
    SignalGuard signals;
    signals.Catch();
    OutputDir output(opts.output);
    bool exists;
    std::string err;
    if (!output.Check(&exists, &err)) {
	return Fail(err);
    }
    if (!exists) {
	return Fail(opts.output + ": " + std::strerror(ENOENT));
    }
    if (!output.Open(&err)) {
	return Fail(err);
    }
    struct stat st;
    bool pending = fstatat(output.Fd(), kJournalName, &st, AT_SYMLINK_NOFOLLOW)
	    == 0;
    int status = TakeOutput(&output, opts.output, opts.quiet);
    if (status == kExitOk && !pending && !opts.quiet) {
	std::printf("%s: %s: no interrupted update to complete\n", kProgram,
		opts.output.c_str());
    }
    output.Keep();
    return status;
}

} // namespace maps
