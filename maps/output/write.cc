/*
 * write.cc --
 *
 *	Making and writing the maps of a set and its legend into their
 *	staged files, one job a map on the pool's threads, each from the
 *	month's field to its GIF file and its share of the region's
 *	values.nc, and writing a text file whole.
 */

#include "output/output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace maps {

namespace {

/*
 * What a job works in: a coarse grid's sampled field, the map's pixels,
 * the month's values shuffled for deflating.
 */
struct JobBuffers {
    std::vector<float> field;
    std::vector<uint8_t> pixels;
    std::vector<unsigned char> shuffled, deflated;
};

/* Regions whose maps are made beyond the one whose values.nc is being
 * written: enough to keep the workers busy while the files are made,
 * few enough that not every region's packed values are held at once. */
constexpr int kRegionsAhead = 2;

/*
 * The shared state of the jobs: what the maps are made from, the
 * per-region statistics, packed values (kMonths maps of sst, made when
 * the region's first map is, let go once its values.nc is written) and
 * their chunks deflated ahead, the buffers of finished jobs for the
 * next, and the first error.  Jobs 0 to 12 n - 1 are maps (region job / 12, month job %
 * 12); job 12 n is the legend.
 */
struct Work {
    Work(const MapInputs &i, Staging *s, bool q,
	    bool (*stop)(std::string *why))
	    : in(i), staging(s), quiet(q), stopped(stop),
	      stats(i.plans->size()), monthsDone(i.plans->size(), 0),
	      sst(i.plans->size()),
	      chunks(i.plans->size(), std::vector<DeflatedChunk>(kMonths)) {}

    const MapInputs &in;
    Staging *staging;
    bool quiet;
    bool (*stopped)(std::string *why);
    std::atomic<bool> failed{false};
    std::atomic<long> filled{0};
    std::mutex lock;
    std::condition_variable regionDone;	/* a region's maps are written */
    std::condition_variable valuesDone;	/* a region's values.nc is */
    int valuesWritten = 0;		/* regions whose values.nc is written */
    std::string error;
    std::vector<MapStats> stats;	/* per region, summed */
    std::vector<int> monthsDone;
    std::vector<std::unique_ptr<int16_t[]>> sst;
    std::vector<std::vector<DeflatedChunk>> chunks;	/* [region][month] */
    std::vector<std::unique_ptr<JobBuffers>> spare;
};

/*
 *----------------------------------------------------------------------
 *
 * Fail --
 *
 *	Fails the work with `message` unless it has failed already.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets work->failed and, for the first failure, work->error; wakes
 *	the thread that waits for the regions.
 *
 *----------------------------------------------------------------------
 */

void
Fail(Work *work, const std::string &message)
{
    {
	std::lock_guard<std::mutex> hold(work->lock);
	if (!work->failed.exchange(true)) {
	    work->error = message;
	}
    }
    work->regionDone.notify_all();
    work->valuesDone.notify_all();
}

/*
 *----------------------------------------------------------------------
 *
 * CountMap --
 *
 *	Adds the pixel counts of one map of region r to the region's, and
 *	prints the region's line once its twelfth map is written.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes work->stats and work->monthsDone, waking the thread that
 *	waits for the region; prints on standard output unless quiet.
 *
 *----------------------------------------------------------------------
 */

void
CountMap(Work *work, int r, const MapStats &stats)
{
    {
	std::lock_guard<std::mutex> hold(work->lock);
	MapStats &sum = work->stats[r];
	sum.sea += stats.sea;
	sum.land += stats.land;
	sum.noData += stats.noData;
	sum.clamped += stats.clamped;
	if (++work->monthsDone[r] < kMonths) {
	    return;
	}
	if (!work->quiet) {
	    const Region &region = *(*work->in.plans)[r].region;
	    double all = static_cast<double>(sum.sea + sum.land + sum.noData);
	    std::printf("  %-4s %-29s 12 maps  land %5.1f%%  no data %5.1f%%"
			"  clamped %ld\n",
		    region.code, region.name, 100.0 * sum.land / all,
		    100.0 * sum.noData / all, sum.clamped);
	    std::fflush(stdout);
	}
    }
    work->regionDone.notify_all();
}

/*
 *----------------------------------------------------------------------
 *
 * MakeMap --
 *
 *	Makes month m of region r: its field (a fine grid's own, filled in
 *	place; a coarse grid's sampled from the month's cell field into
 *	*buffers), the coastal gaps filled, the map rendered into
 *	buffers->pixels, and the values packed into the region's share of
 *	values.nc and deflated ahead.  A fine grid's field is let go
 *	afterwards.
 *
 * Results:
 *	The pixel counts of the map.
 *
 * Side effects:
 *	As above; adds the pixels filled to work->filled.  Throws
 *	std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

MapStats
MakeMap(Work *work, int r, int m, JobBuffers *buffers)
{
    const MapInputs &in = work->in;
    const RegionPlan &plan = (*in.plans)[r];
    const LandMask &mask = (*in.masks)[r];
    std::vector<float> *values = &in.fields->region[r].month[m];
    if (!in.source->fine) {
	SampleMonth(*in.fields, plan, m, &buffers->field);
	values = &buffers->field;
    }
    work->filled += FillCoastalGaps(plan, mask, in.reach, values);
    MapStats stats = RenderMap(mask, *values, &buffers->pixels);
    int16_t *sst;
    {
	std::lock_guard<std::mutex> hold(work->lock);
	if (!work->sst[r]) {
	    work->sst[r].reset(new int16_t[kMonths * kMapPixels]);
	}
	sst = work->sst[r].get();
    }
    PackValues(mask, *values, buffers->pixels.data(), sst + m * kMapPixels);
    DeflateChunk(sst + m * kMapPixels, kMapPixels, kValuesDeflateLevel,
	    &buffers->shuffled, &buffers->deflated, &work->chunks[r][m]);
    if (in.source->fine) {
	std::vector<float>().swap(*values);
    }
    return stats;
}

/*
 *----------------------------------------------------------------------
 *
 * RunJob --
 *
 *	One job: makes its map (MakeMap), or the legend, and writes it to
 *	its staged file, unless the work has failed or work->stopped says
 *	that the run must stop.  A map waits until its region is at most
 *	kRegionsAhead beyond the values file being written.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Writes the file; fails the work on an error.  Passes the test
 *	point "maps" after the first map.  Throws std::bad_alloc when
 *	memory runs out.
 *
 *----------------------------------------------------------------------
 */

void
RunJob(Work *work, size_t job)
{
    int regions = static_cast<int>(work->in.plans->size());
    std::string rel, err;
    if (work->failed) {
	return;
    }
    if (work->stopped(&err)) {
	Fail(work, err);
	return;
    }
    int r = static_cast<int>(job / kMonths),
	m = static_cast<int>(job % kMonths);
    bool legend = r == regions;
    std::unique_ptr<JobBuffers> buffers;
    {
	std::unique_lock<std::mutex> hold(work->lock);
	work->valuesDone.wait(hold, [work, r, legend] {
	    return legend || work->failed
		    || r <= work->valuesWritten + kRegionsAhead;
	});
	if (work->failed) {
	    return;
	}
	if (!work->spare.empty()) {
	    buffers = std::move(work->spare.back());
	    work->spare.pop_back();
	}
    }
    if (!buffers) {
	buffers.reset(new JobBuffers);
    }
    int width = kMapSize, height = kMapSize;
    MapStats stats;
    if (legend) {
	rel = "doc/legend.gif";
	RenderLegend(&width, &height, &buffers->pixels);
    } else {
	const Region &region = *(*work->in.plans)[r].region;
	rel = std::string("data/") + region.code + "/"
		+ MapFileName(region.code, m);
	stats = MakeMap(work, r, m, buffers.get());
    }
    int fd = work->staging->Open(rel, &err);
    if (fd < 0) {
	Fail(work, err);
	return;
    }
    if (!WriteGif(fd, width, height, buffers->pixels.data(), &err)) {
	Fail(work, work->staging->Path(rel) + ": cannot write GIF: " + err);
	return;
    }
    work->staging->StartWriteback(rel);
    if (job == 0) {
	TestPoint("maps");
    }
    {
	std::lock_guard<std::mutex> hold(work->lock);
	work->spare.push_back(std::move(buffers));
    }
    if (!legend) {
	CountMap(work, r, stats);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * WriteRegions --
 *
 *	Writes each region's values.nc, in the order of the plans, as
 *	soon as its twelve maps are made, with its chunks deflated ahead,
 *	and lets its packed values go.
 *	Before each region it asks work->stopped whether the run must
 *	stop.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Writes the files; fails the work on an error.
 *
 *----------------------------------------------------------------------
 */

void
WriteRegions(Work *work)
{
    const MapInputs &in = work->in;
    for (size_t r = 0; r < in.plans->size(); r++) {
	{
	    std::unique_lock<std::mutex> hold(work->lock);
	    work->regionDone.wait(hold, [work, r] {
		return work->failed || work->monthsDone[r] == kMonths;
	    });
	}
	std::string err;
	if (work->failed) {
	    return;
	}
	bool ok = !work->stopped(&err);
	if (ok) {
	    DeflateAhead ahead(&work->chunks[r]);
	    ok = WriteRegionValues(*(*in.plans)[r].region, (*in.masks)[r],
		    work->sst[r].get(), *in.facts, work->staging, &err);
	}
	if (!ok) {
	    Fail(work, err);
	    return;
	}
	{
	    std::lock_guard<std::mutex> hold(work->lock);
	    work->chunks[r].clear();
	    work->sst[r].reset();
	    work->valuesWritten = static_cast<int>(r) + 1;
	}
	work->valuesDone.notify_all();
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * WriteAll --
 *
 *	Writes `text` to the file descriptor `fd` and closes it.
 *
 * Results:
 *	true; false with the system's message in *err.
 *
 * Side effects:
 *	Writes the file; closes fd in every case.
 *
 *----------------------------------------------------------------------
 */

bool
WriteAll(int fd, const std::string &text, std::string *err)
{
    size_t done = 0;
    while (done < text.size()) {
	ssize_t n = write(fd, text.data() + done, text.size() - done);
	if (n < 0 && errno == EINTR) {
	    continue;
	}
	if (n <= 0) {
	    *err = std::strerror(errno);
	    close(fd);
	    return false;
	}
	done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
	*err = std::strerror(errno);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteMaps --
 *
 *	The maps stage: makes the twelve maps of every planned region and
 *	the legend, one job a map on the pool's threads (MakeMap: sampled,
 *	filled, rendered and packed), each written as GIF into its file in
 *	*staging, the jobs in region order; meanwhile this thread writes
 *	each region's values.nc once its maps are made (the netCDF library,
 *	which no other thread uses now, deflates them in the time the
 *	maps take).  Before each map and each values file it asks
 *	`stopped` whether the run must stop.  Unless `quiet` prints a line
 *	for each region once its maps are written.
 *
 * Results:
 *	true with the pixel counts of each region, summed over its maps,
 *	in *stats and the pixels filled in all maps in *filled; false with
 *	a message in *err (the reason `stopped` gave, a write or netCDF
 *	error, or running out of memory).
 *
 * Side effects:
 *	Writes the files into the staged versions; passes the test point
 *	"maps" once the first map is written.  A fine grid's fields are
 *	let go.
 *
 *----------------------------------------------------------------------
 */

bool
WriteMaps(const MapInputs &in, Staging *staging, WorkerPool *pool, bool quiet,
	bool (*stopped)(std::string *why), std::vector<MapStats> *stats,
	long *filled, std::string *err)
{
    Work work(in, staging, quiet, stopped);
    InstallDeflateAhead(); /* here, before any job deflates a chunk */
    PoolBatch maps;
    /* A job that runs out of memory fails the work at once, so that
     * the values wait no longer for its region. */
    pool->Start(&maps, in.plans->size() * kMonths + 1, [&work](size_t job) {
	try {
	    RunJob(&work, job);
	} catch (const std::bad_alloc &) {
	    Fail(&work, "out of memory while making the maps");
	}
    });
    try {
	WriteRegions(&work);
    } catch (const std::bad_alloc &) {
	Fail(&work, "out of memory while writing the values");
    }
    pool->Wait(&maps);
    if (work.failed) {
	*err = work.error;
	return false;
    }
    *stats = work.stats;
    *filled = work.filled;
    return true;
}

} // namespace maps
