/*
 * accumulate.cc --
 *
 *	From the source's steps to the twelve monthly fields of every
 *	region in pixel space.  Month by month, each step of the month is
 *	read band by band and goes into sums of weight times value and of
 *	weight: per pixel, of the area-weighted cells inside it, when the
 *	cells are finer than a pixel (the pixel's mean is then cdo
 *	ymonmean's wherever no cell misses a step); per cell, with weight
 *	one a step, for a coarser grid, whose cell means (cdo ymonmean's)
 *	are then sampled bilinearly at the pixels.  The sums are fixed-point
 *	integers (FixedPoint), so that sums made apart in shards and added
 *	(partial.cc) equal those of one run to the last bit.  Memory does
 *	not grow with the size of the source or the number of steps: a
 *	band is at most kBandCells cells, the accumulators are per pixel.
 */

#include "fields/fields.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace maps {

namespace {

/* Cells read at a time: 4 M cells, 16 MB of floats. */
constexpr size_t kBandCells = size_t(1) << 22;

/* Fewest cells worth a thread of their own. */
constexpr size_t kGrain = size_t(1) << 16;

/* Plausible sea-water temperatures after conversion, in Celsius. */
constexpr double kColdest = -5, kWarmest = 45;

/*
 * Where the cells of a fine grid go in one region: the pixel row of
 * each sorted latitude and the pixel column of each sorted longitude
 * (-1 outside the region), the runs of longitudes inside, and the month's
 * per-pixel sums of weight times value and of weight.
 */
struct PixelSums {
    std::vector<int> rowOf, colOf;
    std::vector<std::pair<size_t, size_t>> runs;	/* [first, last) */
    PixelTotals totals;
};

/* The self-rewriting progress line on standard error. */
struct Progress {
    bool on;
    long done = 0, total = 1;
    std::chrono::steady_clock::time_point last{};

    void Show(int month);
    ~Progress();
};

/*
 *----------------------------------------------------------------------
 *
 * Progress::Show --
 *
 *	Shows how far the reading is, in month `month`: the share of the
 *	bands read, at most five times a second and always at the end.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Rewrites the progress line on standard error, when it is on.
 *
 *----------------------------------------------------------------------
 */

void
Progress::Show(int month)
{
    if (!on) {
	return;
    }
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - last < std::chrono::milliseconds(200)) {
	return;
    }
    last = now;
    std::fprintf(stderr, "\rmarlume-maps: reading %s, %3ld%%",
	    kMonthNames[month], 100 * done / total);
    std::fflush(stderr);
}

/*
 *----------------------------------------------------------------------
 *
 * Progress::~Progress --
 *
 *	Clears the progress line, when it is on.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Writes to standard error.
 *
 *----------------------------------------------------------------------
 */

Progress::~Progress()
{
    if (on) {
	std::fprintf(stderr, "\r%50s\r", "");
	std::fflush(stderr);
    }
}

/*
 * The state of the pass over the source: the layout of its files (rows
 * along the outer of latitude and longitude, bands of `rows` of them),
 * where each file index lands on the sorted axes, the pixel sums of a
 * fine grid or the month's field of a coarse one, and what it found.
 */
struct Pass {
    Pass(const SstSource &s, const std::vector<RegionPlan> &p,
	    MonthlyFields *f, WorkerPool *w)
	    : source(s), plans(p), fields(f), pool(w) {}

    const SstSource &source;
    const std::vector<RegionPlan> &plans;
    MonthlyFields *fields;
    WorkerPool *pool;
    bool latOuter = false;
    size_t outerLen = 0, innerLen = 0, rows = 0;
    std::vector<long> latOf, lonOf;
    size_t words = 0;			/* everValid words of a row, plus 1 */
    std::vector<PixelSums> sums;	/* fine grids, per region */
    std::vector<double> latWeight, lonWidth;
    PixelTotals cells;			/* coarse grids: the month's sums */
    std::atomic<long> valid{0}, implausible{0}, ice{0};
};

/*
 *----------------------------------------------------------------------
 *
 * PlanPixelSums --
 *
 *	Works out where the cells of a fine grid go in region `r`: a cell
 *	belongs to the pixel nearest to its centre (PixelRowOf,
 *	PixelColumnOf), so that each pixel sums the cells inside its box of
 *	kPixelSize degrees.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills *ps, its sums zero.
 *
 *----------------------------------------------------------------------
 */

void
PlanPixelSums(const Region &r, const SstSource &source, PixelSums *ps)
{
    const std::vector<double> &lat = source.lat.value, &lon = source.lon.value;
    ps->rowOf.assign(lat.size(), -1);
    ps->colOf.assign(lon.size(), -1);
    for (size_t i = 0; i < lat.size(); i++) {
	long y = PixelRowOf(r, lat[i]);
	if (y >= 0 && y < kMapSize) {
	    ps->rowOf[i] = static_cast<int>(y);
	}
    }
    for (size_t j = 0; j < lon.size(); j++) {
	long x = PixelColumnOf(r, lon[j]);
	if (x >= 0 && x < kMapSize) {
	    ps->colOf[j] = static_cast<int>(x);
	}
    }
    ps->runs.clear();
    for (size_t j = 0; j < lon.size(); j++) {
	if (ps->colOf[j] < 0) {
	    continue;
	}
	size_t end = j;
	while (end < lon.size() && ps->colOf[end] >= 0) {
	    end++;
	}
	ps->runs.push_back({j, end});
	j = end;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CellWidths --
 *
 *	The widths of the cells of an axis: half the distance to each
 *	neighbour, a gap counting as at most two grid steps.
 *
 * Results:
 *	One width a value, in degrees.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::vector<double>
CellWidths(const Axis &axis)
{
    const std::vector<double> &v = axis.value;
    std::vector<double> w(v.size(), axis.spacing);
    for (size_t k = 0; k < v.size(); k++) {
	double lo = k > 0 ? v[k] - v[k - 1] : axis.spacing;
	double hi = k + 1 < v.size() ? v[k + 1] - v[k] : axis.spacing;
	w[k] = 0.5
		* (std::min(lo, 2 * axis.spacing)
			+ std::min(hi, 2 * axis.spacing));
    }
    return w;
}

/*
 *----------------------------------------------------------------------
 *
 * StartPass --
 *
 *	Sets up the pass: the layout of the files, the maps from file
 *	indices to the sorted axes, and for a fine grid the pixel sums of
 *	every region and the area weights of the cells.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills *pass and clears what it will find in pass->fields.
 *
 *----------------------------------------------------------------------
 */

void
StartPass(Pass *pass)
{
    const SstSource &source = pass->source;
    const GridVariable &layout = source.files[0];
    size_t nlat = source.lat.value.size(), nlon = source.lon.value.size();
    pass->latOuter = layout.latDim < layout.lonDim;
    pass->outerLen = layout.dimLength[std::min(layout.latDim, layout.lonDim)];
    pass->innerLen = layout.dimLength[std::max(layout.latDim, layout.lonDim)];
    pass->rows = std::max<size_t>(1, kBandCells / pass->innerLen);
    pass->latOf = AxisPositions(source.lat, layout.dimLength[layout.latDim]);
    pass->lonOf = AxisPositions(source.lon, layout.dimLength[layout.lonDim]);
    pass->words = (nlon + 63) / 64 + 1;

    MonthlyFields *fields = pass->fields;
    fields->region.assign(pass->plans.size(), RegionFields());
    for (std::unique_ptr<float[]> &c : fields->cell) {
	c.reset();
    }
    fields->lonCount = nlon;
    fields->everValid.assign((nlat * nlon + 63) / 64, 0);
    fields->validCells = 0;
    fields->implausible = 0;
    fields->iceCells = 0;
    if (!source.fine) {
	pass->cells.sum.assign(nlat * nlon, 0);
	pass->cells.weight.assign(nlat * nlon, 0);
    } else {
	pass->sums.resize(pass->plans.size());
	for (size_t r = 0; r < pass->plans.size(); r++) {
	    PixelSums &ps = pass->sums[r];
	    ps.totals.sum.assign(kMapPixels, 0);
	    ps.totals.weight.assign(kMapPixels, 0);
	    PlanPixelSums(*pass->plans[r].region, source, &ps);
	}
	/* Weights in units of a grid cell at the equator, about 1. */
	pass->latWeight = CellWidths(source.lat);
	for (size_t i = 0; i < nlat; i++) {
	    pass->latWeight[i] *= std::cos(source.lat.value[i] * M_PI / 180.0)
		    / source.lat.spacing;
	}
	pass->lonWidth = CellWidths(source.lon);
	for (double &w : pass->lonWidth) {
	    w /= source.lon.spacing;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * AddBand --
 *
 *	Adds the cells of a band of monthly means (rows o to o + n - 1 of
 *	the file's outer axis) to one region's pixel sums, each cell with
 *	its area as weight; only to the pixel rows y with y % stripes ==
 *	stripe, so that jobs of different stripes never add to one pixel.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Adds to ps->totals.
 *
 *----------------------------------------------------------------------
 */

void
AddBand(const Pass &pass, const float *band, size_t o, size_t n, int stripe,
	int stripes, PixelSums *ps)
{
    const std::vector<int> &sourceIndex = pass.source.lon.sourceIndex;
    size_t innerLen = pass.innerLen;
    for (size_t a = 0; a < n; a++) {
	const float *row = band + a * innerLen;
	if (pass.latOuter) {
	    long i = pass.latOf[o + a];
	    if (i < 0 || ps->rowOf[i] < 0 || ps->rowOf[i] % stripes != stripe) {
		continue;
	    }
	    size_t line = static_cast<size_t>(ps->rowOf[i]) * kMapSize;
	    double wy = pass.latWeight[i];
	    for (const auto &run : ps->runs) {
		for (size_t j = run.first; j < run.second; j++) {
		    float v = row[sourceIndex[j]];
		    if (std::isnan(v)) {
			continue;
		    }
		    double w = wy * pass.lonWidth[j];
		    size_t p = line + ps->colOf[j];
		    ps->totals.sum[p] += FixedPoint(w * ClampValue(v));
		    ps->totals.weight[p] += FixedPoint(w);
		}
	    }
	} else {
	    long j = pass.lonOf[o + a];
	    if (j < 0 || ps->colOf[j] < 0) {
		continue;
	    }
	    for (size_t b = 0; b < innerLen; b++) {
		long i = pass.latOf[b];
		if (i < 0 || ps->rowOf[i] < 0
			|| ps->rowOf[i] % stripes != stripe
			|| std::isnan(row[b])) {
		    continue;
		}
		double w = pass.latWeight[i] * pass.lonWidth[j];
		size_t p = static_cast<size_t>(ps->rowOf[i]) * kMapSize
			+ ps->colOf[j];
		ps->totals.sum[p] += FixedPoint(w * ClampValue(row[b]));
		ps->totals.weight[p] += FixedPoint(w);
	    }
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * RecordRows --
 *
 *	Unpacks rows lo to hi - 1 of a step's raw band (rows o + lo on of
 *	the outer axis) in place and records them: which cells have a
 *	value, how many do and how many of those are implausible, and how
 *	many are sea-ice flags.  The bits of a row are gathered apart and
 *	or-ed into everValid word by word, as neighbouring rows share the
 *	words at their ends.  A coarse grid's cells go into the month's
 *	per-cell totals, with weight one a step.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Unpacks the rows; sets bits of pass->fields->everValid, adds to
 *	the pass's counts and to pass->cells.
 *
 *----------------------------------------------------------------------
 */

void
RecordRows(Pass *pass, const GridVariable *g, float *band, size_t o, size_t lo,
	size_t hi)
{
    MonthlyFields *fields = pass->fields;
    size_t nlon = fields->lonCount, innerLen = pass->innerLen;
    bool latOuter = pass->latOuter, fine = pass->source.fine;
    long ice = static_cast<long>(UnpackValues(g->unpack, band + lo * innerLen,
	    (hi - lo) * innerLen));
    std::vector<uint64_t> bits(pass->words);
    long valid = 0, implausible = 0;
    const int64_t one = FixedPoint(1);
    for (size_t a = lo; a < hi; a++) {
	long ia = latOuter ? pass->latOf[o + a] : -1;
	long ja = latOuter ? -1 : pass->lonOf[o + a];
	if (latOuter ? ia < 0 : ja < 0) {
	    continue;
	}
	size_t first = latOuter ? static_cast<size_t>(ia) * nlon / 64 : 0;
	std::fill(bits.begin(), bits.end(), 0);
	const float *row = band + a * innerLen;
	for (size_t b = 0; b < innerLen; b++) {
	    float v = row[b];
	    long i = latOuter ? ia : pass->latOf[b];
	    long j = latOuter ? pass->lonOf[b] : ja;
	    if (std::isnan(v) || i < 0 || j < 0) {
		continue;
	    }
	    size_t k = static_cast<size_t>(i) * nlon + j;
	    if (latOuter) {
		bits[k / 64 - first] |= uint64_t(1) << (k & 63);
	    } else {
		__atomic_fetch_or(&fields->everValid[k >> 6],
			uint64_t(1) << (k & 63), __ATOMIC_RELAXED);
	    }
	    valid++;
	    implausible += v < kColdest || v > kWarmest;
	    if (!fine) {
		pass->cells.sum[k] += FixedPoint(ClampValue(v));
		pass->cells.weight[k] += one;
	    }
	}
	for (size_t w = 0; latOuter && w < pass->words; w++) {
	    if (bits[w]) {
		__atomic_fetch_or(&fields->everValid[first + w], bits[w],
			__ATOMIC_RELAXED);
	    }
	}
    }
    pass->valid += valid;
    pass->implausible += implausible;
    pass->ice += ice;
}

/*
 *----------------------------------------------------------------------
 *
 * AddStep --
 *
 *	Takes one step's raw band (rows o to o + n - 1 of the outer axis)
 *	into the month's totals: RecordRows over the rows on the pool's
 *	threads, and for a fine grid AddBand into every region's pixel
 *	sums, region r's pixel rows y with y % 8 == k being one piece.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	As RecordRows and AddBand.  Throws std::bad_alloc when memory
 *	runs out.
 *
 *----------------------------------------------------------------------
 */

void
AddStep(Pass *pass, const GridVariable *g, float *band, size_t o, size_t n)
{
    pass->pool->For(n, kGrain / pass->innerLen + 1, [&](size_t lo, size_t hi) {
	RecordRows(pass, g, band, o, lo, hi);
    });
    if (!pass->source.fine) {
	return;
    }
    constexpr int kStripes = 8;
    size_t jobs = pass->sums.size() * kStripes;
    auto add = [&](size_t job) {
	AddBand(*pass, band, o, n, static_cast<int>(job % kStripes), kStripes,
		&pass->sums[job / kStripes]);
    };
    if (n * pass->innerLen > kGrain) {
	pass->pool->Run(jobs, add);
    } else {
	for (size_t job = 0; job < jobs; job++) {
	    add(job);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * MonthTotals --
 *
 *	The totals the pass gathered for the month: one a region for a
 *	fine grid, the grid's cells for a coarse one.
 *
 * Results:
 *	The list.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::vector<PixelTotals *>
MonthTotals(Pass *pass)
{
    std::vector<PixelTotals *> totals;
    if (pass->source.fine) {
	for (PixelSums &ps : pass->sums) {
	    totals.push_back(&ps.totals);
	}
    } else {
	totals.push_back(&pass->cells);
    }
    return totals;
}

/*
 *----------------------------------------------------------------------
 *
 * FinishMonth --
 *
 *	Turns the totals the pass gathered for month m into the month's
 *	fields (MonthFromTotals), hands them to `sink` when there is one,
 *	and clears them for the next month.
 *
 * Results:
 *	true; false with the sink's message in *err when it fails.
 *
 * Side effects:
 *	Sets month m of pass->fields; calls the sink.  Throws
 *	std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

bool
FinishMonth(Pass *pass, int m, const TotalsSink *sink, std::string *err)
{
    std::vector<PixelTotals *> totals = MonthTotals(pass);
    std::vector<const PixelTotals *> shown(totals.begin(), totals.end());
    MonthFromTotals(pass->source, pass->plans, m, shown, pass->pool,
	    pass->fields);
    if (sink && !(*sink)(m, shown, err)) {
	return false;
    }
    for (PixelTotals *t : totals) {
	pass->pool->For(t->sum.size(), kGrain, [t](size_t lo, size_t hi) {
	    std::fill(t->sum.begin() + lo, t->sum.begin() + hi, 0);
	    std::fill(t->weight.begin() + lo, t->weight.begin() + hi, 0);
	});
    }
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * AccumulateMonths --
 *
 *	The pass over the source's values: makes the twelve monthly fields
 *	of every planned region from the source's steps, each month the
 *	mean of its steps, and records which source cells ever had a value
 *	and how many values were implausible.  The reading stays on this
 *	thread (the netCDF library is not thread-safe) and runs one band
 *	ahead of the pool, which adds the band before (AddStep) and, after
 *	the last band of a month, turns its totals into the month's fields;
 *	the two raw buffers take turns.  With `progress` shows a progress
 *	line on standard error.  With a `sink`, hands it each month's
 *	totals as the month is done, on this thread.
 *
 * Results:
 *	true with the fields in *fields; false with a message naming the
 *	file in *err on a read error or the sink's message when it fails.
 *
 * Side effects:
 *	Reads the source's files; shows and clears the progress line.
 *	Throws std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

bool
AccumulateMonths(const SstSource &source, const std::vector<RegionPlan> &plans,
	WorkerPool *pool, bool progress, const TotalsSink *sink,
	MonthlyFields *fields, std::string *err)
{
    Pass pass(source, plans, fields, pool);
    StartPass(&pass);
    size_t bands = (pass.outerLen + pass.rows - 1) / pass.rows;
    std::vector<std::vector<const Step *>> monthSteps(kMonths);
    for (const Step &s : source.steps) {
	monthSteps[s.time.month].push_back(&s);
    }
    Progress shown{progress};
    shown.total = static_cast<long>(bands * source.steps.size());
    std::vector<float> raw[2];
    PoolBatchGuard adding(pool); /* the band added while the next is read */
    for (int m = 0; m < kMonths; m++) {
	const std::vector<const Step *> &list = monthSteps[m];
	/* Without a sink the month is finished on the pool, after its
	 * last band. */
	bool finishThere = !sink && !list.empty();
	for (size_t at = 0; at < list.size(); at++) {
	    const GridVariable *g = &source.files[list[at]->file];
	    for (size_t o = 0; o < pass.outerLen; o += pass.rows) {
		size_t n = std::min(pass.rows, pass.outerLen - o);
		float *band;
		{
		    std::vector<float> *values = &raw[shown.done % 2];
		    if (!ReadRawBand(*g, list[at]->index, o, n, values, err)) {
			adding.Wait();
			return false;
		    }
		    band = values->data();
		}
		adding.Wait();
		bool last = finishThere && at + 1 == list.size()
			&& o + n == pass.outerLen;
		adding.Start(1, [&pass, g, band, o, n, m, last](size_t) {
		    AddStep(&pass, g, band, o, n);
		    if (last) {
			FinishMonth(&pass, m, nullptr, nullptr);
		    }
		});
		shown.done++;
		shown.Show(m);
	    }
	}
	if (!finishThere) {
	    adding.Wait();
	    if (!FinishMonth(&pass, m, sink, err)) {
		return false;
	    }
	}
    }
    adding.Wait();
    fields->validCells = pass.valid;
    fields->implausible = pass.implausible;
    fields->iceCells = pass.ice;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * MeanOf --
 *
 *	Turns total p into a mean: the sum over its weight, NaN where the
 *	weight is 0.
 *
 * Results:
 *	The mean.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static inline float
MeanOf(const PixelTotals &totals, size_t p)
{
    return totals.weight[p] > 0
	    ? static_cast<float>(static_cast<double>(totals.sum[p])
		      / static_cast<double>(totals.weight[p]))
	    : std::nanf("");
}

/*
 *----------------------------------------------------------------------
 *
 * MonthFromTotals --
 *
 *	Makes month m of the fields from the month's totals: for a fine
 *	grid one PixelTotals a region, each pixel of the region's field
 *	its mean (MeanOf), the regions on the pool's threads; for a coarse
 *	grid one PixelTotals of the grid's cells, each cell of the month's
 *	cell field its mean, in pieces on the pool's threads (sampled at
 *	the pixels later, SampleMonth).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets month m of the regions' fields or of fields->cell.  Throws
 *	std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

void
MonthFromTotals(const SstSource &source, const std::vector<RegionPlan> &plans,
	int m, const std::vector<const PixelTotals *> &totals, WorkerPool *pool,
	MonthlyFields *fields)
{
    if (!source.fine) {
	const PixelTotals &cells = *totals[0];
	float *out = new float[cells.sum.size()];
	fields->cell[m].reset(out);
	pool->For(cells.sum.size(), kGrain,
		[&cells, out](size_t lo, size_t hi) {
	    for (size_t p = lo; p < hi; p++) {
		out[p] = MeanOf(cells, p);
	    }
	});
	return;
    }
    std::vector<RegionFields> &region = fields->region;
    pool->Run(std::min(region.size(), plans.size()), [&](size_t r) {
	/* Each pixel written once, not filled first. */
	std::vector<float> &out = region[r].month[m];
	out.clear();
	out.reserve(kMapPixels);
	for (size_t p = 0; p < kMapPixels; p++) {
	    out.push_back(MeanOf(*totals[r], p));
	}
    });
}

/*
 *----------------------------------------------------------------------
 *
 * CheckValues --
 *
 *	Refuses a source whose values the pass found unusable: without any
 *	value, or with more than 1 % of them outside -5 to 45 degrees
 *	Celsius after conversion, which means the units are wrong.
 *
 * Results:
 *	true when the values are usable; false with a message naming the
 *	source in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
CheckValues(const SstSource &source, const MonthlyFields &fields,
	std::string *err)
{
    std::string where = SourceName(source);
    if (fields.validCells == 0) {
	*err = where + ": variable " + source.variable
		+ " has no value "
		  "anywhere (every cell of every month is missing)";
	return false;
    }
    if (fields.implausible * 100 > fields.validCells) {
	char text[240];
	std::snprintf(text, sizeof text,
		"%.1f%% of the values lie outside "
		"%g to %g degrees Celsius after conversion from the "
		"units \"%s\" (%s); the units are likely wrong",
		100.0 * fields.implausible / fields.validCells, kColdest,
		kWarmest, source.units.c_str(), source.conversion.c_str());
	*err = where + ": variable " + source.variable + ": " + text;
	return false;
    }
    return true;
}

} // namespace maps
