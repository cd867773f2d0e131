/*
 * fill.cc --
 *
 *	Extrapolation into the gaps of a region's monthly field next to
 *	pixels that have a value, so that sea pixels along a coast, where
 *	the source has no value, still get a temperature.  It works in pixel
 *	space with the region's land mask and spreads through sea pixels
 *	only, so that a value never crosses a land bridge (Panama, Suez,
 *	the Kra isthmus) to the sea on its other side.
 */

#include "fields/fields.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace maps {

namespace {

/* The eight neighbours of a pixel: four beside it, then four diagonal. */
constexpr int dy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int dx[8] = {0, 0, -1, 1, -1, 1, -1, 1};

/* One month's field of a region with what filling it needs to know. */
struct Gaps {
    const RegionPlan &plan;
    const LandMask &land;
    std::vector<float> &v;
};

/*
 *----------------------------------------------------------------------
 *
 * IsOpen --
 *
 *	Tells whether pixel y, x is sea inside the source grid.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline bool
IsOpen(const Gaps &g, int y, int x)
{
    return g.land[static_cast<size_t>(y) * kMapSize + x] == kSea
	    && g.plan.row[y].covered && g.plan.column[x].covered;
}

/*
 *----------------------------------------------------------------------
 *
 * IsGap --
 *
 *	Tells whether pixel y, x is sea inside the grid without a value.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline bool
IsGap(const Gaps &g, int y, int x)
{
    return IsOpen(g, y, x)
	    && std::isnan(g.v[static_cast<size_t>(y) * kMapSize + x]);
}

/*
 *----------------------------------------------------------------------
 *
 * IsJoined --
 *
 *	Tells whether neighbour e of pixel y, x is open sea through which
 *	a value may pass: a diagonal one only when one of the two pixels
 *	beside both is sea as well, so that nothing passes between two
 *	land pixels that touch at a corner.
 *
 * Results:
 *	true when it is.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline bool
IsJoined(const Gaps &g, int y, int x, int e)
{
    int yy = y + dy[e], xx = x + dx[e];
    if (yy < 0 || yy >= kMapSize || xx < 0 || xx >= kMapSize
	    || !IsOpen(g, yy, xx)) {
	return false;
    }
    return e < 4 || IsOpen(g, y, xx) || IsOpen(g, yy, x);
}

/*
 *----------------------------------------------------------------------
 *
 * NeighbourMean --
 *
 *	The mean of the joined neighbours of pixel y, x that have a value.
 *
 * Results:
 *	The mean, or NaN when no joined neighbour has a value.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

float
NeighbourMean(const Gaps &g, int y, int x)
{
    double sum = 0;
    int count = 0;
    for (int e = 0; e < 8; e++) {
	if (!IsJoined(g, y, x, e)) {
	    continue;
	}
	float w = g.v[static_cast<size_t>(y + dy[e]) * kMapSize + x + dx[e]];
	if (!std::isnan(w)) {
	    sum += w;
	    count++;
	}
    }
    return count > 0 ? static_cast<float>(sum / count) : std::nanf("");
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * FillCoastalGaps --
 *
 *	Fills the gaps of one monthly field of a region, `reach` times
 *	over: every sea pixel inside the grid without a value that has at
 *	least one joined sea neighbour with a value (see IsJoined) takes
 *	the mean of those neighbours.  A gap pixel thus gets a value
 *	carried from the nearest sea pixels that have one through at most
 *	`reach` steps of sea, and stays without a value otherwise.
 *
 * Results:
 *	The number of pixels filled.
 *
 * Side effects:
 *	Sets the filled pixels of *values.
 *
 *----------------------------------------------------------------------
 */

long
FillCoastalGaps(const RegionPlan &plan, const LandMask &land, int reach,
	std::vector<float> *values)
{
    Gaps g{plan, land, *values};
    const int n = kMapSize;

    /* The first layer: gaps beside a sea pixel with a value. */
    std::vector<uint8_t> queued(kMapPixels, 0);
    std::vector<int> layer, next;
    for (int y = 0; y < n; y++) {
	for (int x = 0; x < n; x++) {
	    if (!IsGap(g, y, x)) {
		continue;
	    }
	    for (int e = 0; e < 8; e++) {
		size_t q = static_cast<size_t>(y + dy[e]) * n + x + dx[e];
		if (IsJoined(g, y, x, e) && !std::isnan(g.v[q])) {
		    layer.push_back(y * n + x);
		    queued[static_cast<size_t>(y) * n + x] = 1;
		    break;
		}
	    }
	}
    }
    long filled = 0;
    std::vector<float> mean;
    for (int pass = 0; pass < reach && !layer.empty(); pass++) {
	mean.resize(layer.size());
	for (size_t k = 0; k < layer.size(); k++) {
	    mean[k] = NeighbourMean(g, layer[k] / n, layer[k] % n);
	}
	next.clear();
	for (size_t k = 0; k < layer.size(); k++) {
	    g.v[layer[k]] = mean[k];
	    filled++;
	    int y = layer[k] / n, x = layer[k] % n;
	    for (int e = 0; e < 8; e++) {
		int yy = y + dy[e], xx = x + dx[e];
		if (IsJoined(g, y, x, e) && IsGap(g, yy, xx)
			&& !queued[static_cast<size_t>(yy) * n + xx]) {
		    queued[static_cast<size_t>(yy) * n + xx] = 1;
		    next.push_back(yy * n + xx);
		}
	    }
	}
	layer.swap(next);
    }
    return filled;
}

/*
 *----------------------------------------------------------------------
 *
 * FillReachPixels --
 *
 *	Turns the reach of --fill, in source cells, into pixels: a cell is
 *	the grid's larger spacing, or a pixel when the grid is finer.
 *
 * Results:
 *	The reach in pixels.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
FillReachPixels(const SstSource &source, int cells)
{
    double cell = std::max(
	    {source.lat.spacing, source.lon.spacing, kPixelSize});
    return static_cast<int>(std::lround(cells * cell / kPixelSize));
}

/*
 *----------------------------------------------------------------------
 *
 * FillGaps --
 *
 *	Makes every monthly field of every region whole in memory: for a
 *	coarse grid sampled from the cell fields (SampleMonth), then the
 *	coastal gaps filled with FillCoastalGaps, `reach` pixels far, the
 *	maps on the pool's threads.  Runs once the land masks are made.  A
 *	run makes its maps one at a time instead (WriteMaps); this is the
 *	whole set at once, as the tests look at it.
 *
 * Results:
 *	The number of pixels filled in all maps.
 *
 * Side effects:
 *	Sets the fields.  Throws std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

long
FillGaps(const SstSource &source, const std::vector<RegionPlan> &plans,
	const std::vector<LandMask> &masks, int reach, WorkerPool *pool,
	MonthlyFields *fields)
{
    std::atomic<long> filled{0};
    pool->Run(plans.size() * kMonths, [&](size_t job) {
	size_t r = job / kMonths;
	int m = static_cast<int>(job % kMonths);
	std::vector<float> *values = &fields->region[r].month[m];
	if (!source.fine) {
	    SampleMonth(*fields, plans[r], m, values);
	}
	filled += FillCoastalGaps(plans[r], masks[r], reach, values);
    });
    return filled;
}

} // namespace maps
