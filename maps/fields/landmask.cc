/*
 * landmask.cc --
 *
 *	The land mask of every region's map.  With a relief grid a pixel
 *	takes the kind of the nearest relief cell, a relief cell at or
 *	below 0 being sea only when it joins the ocean, so that low land
 *	cut off from it (Lake Eyre, the Dead Sea, lake beds) is not drawn
 *	as sea with temperatures extrapolated from a distant coast.
 *	Without one, or where it does not reach, land is where the source
 *	has no value in any month.
 */

#include "fields/fields.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * SeaNeighbours --
 *
 *	The neighbours of relief cell k (row i, column j) through which
 *	the sea spreads: north, south, and east and west across joined
 *	longitudes.
 *
 * Results:
 *	Their number, the cells in next[].
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
SeaNeighbours(const ReliefMask &relief, size_t k, size_t next[4])
{
    size_t nlat = relief.lat.value.size(), nlon = relief.lon.value.size();
    size_t i = k / nlon, j = k % nlon;
    int n = 0;
    if (i > 0) {
	next[n++] = k - nlon;
    }
    if (i + 1 < nlat) {
	next[n++] = k + nlon;
    }
    if (relief.lon.joined[j]) {
	next[n++] = i * nlon + (j + 1) % nlon;
    }
    size_t w = (j + nlon - 1) % nlon;
    if (relief.lon.joined[w]) {
	next[n++] = i * nlon + w;
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 *
 * MarkLowLand --
 *
 *	Tells the sea from low land in a relief mask.  Starts from every
 *	sea cell whose nearest source cell has a value in some month (open
 *	water by the climatology itself) and spreads through neighbouring
 *	sea cells, north, south, east and west (across joined
 *	longitudes).  The starting cells are marked, and those of them
 *	beside a sea cell not marked found, row by row on the pool's
 *	threads; only the spreading from those runs on this thread.
 *
 * Results:
 *	The number of sea cells not reached, now marked kLowLand.
 *
 * Side effects:
 *	Marks those cells of relief->land kLowLand.  Throws
 *	std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

long
MarkLowLand(ReliefMask *relief, const SstSource &source,
	const MonthlyFields &fields, WorkerPool *pool)
{
    size_t nlat = relief->lat.value.size(), nlon = relief->lon.value.size();
    std::vector<int> srcRow(nlat), srcCol(nlon);
    for (size_t i = 0; i < nlat; i++) {
	srcRow[i] = NearestOnAxis(source.lat, relief->lat.value[i]);
    }
    for (size_t j = 0; j < nlon; j++) {
	srcCol[j] = NearestOnAxis(source.lon, relief->lon.value[j]);
    }
    constexpr uint8_t kReached = 0x80;
    std::vector<uint8_t> &cell = relief->land;
    const size_t grain = std::max<size_t>(1, (size_t(1) << 16) / nlon);
    pool->For(nlat, grain, [&](size_t lo, size_t hi) {
	for (size_t i = lo; i < hi; i++) {
	    if (srcRow[i] < 0) {
		continue;
	    }
	    for (size_t j = 0; j < nlon; j++) {
		size_t k = i * nlon + j;
		if (cell[k] == kSea && srcCol[j] >= 0
			&& fields.EverValid(srcRow[i], srcCol[j])) {
		    cell[k] |= kReached;
		}
	    }
	}
    });
    /* The edge of what the starting cells cover, by pieces of rows in
     * order, so that the spreading takes the cells in the same order
     * whatever the threads. */
    constexpr size_t kPieces = 64;
    std::vector<std::vector<uint32_t>> edge(kPieces);
    pool->Run(kPieces, [&](size_t piece) {
	for (size_t i = nlat * piece / kPieces;
		i < nlat * (piece + 1) / kPieces; i++) {
	    for (size_t j = 0; j < nlon; j++) {
		size_t k = i * nlon + j, next[4];
		if (cell[k] != (kSea | kReached)) {
		    continue;
		}
		int n = SeaNeighbours(*relief, k, next);
		for (int e = 0; e < n; e++) {
		    if (cell[next[e]] == kSea) {
			edge[piece].push_back(static_cast<uint32_t>(k));
			break;
		    }
		}
	    }
	}
    });
    std::vector<uint32_t> queue;
    for (const std::vector<uint32_t> &part : edge) {
	queue.insert(queue.end(), part.begin(), part.end());
    }
    edge.clear();
    for (size_t head = 0; head < queue.size(); head++) {
	size_t next[4];
	int n = SeaNeighbours(*relief, queue[head], next);
	for (int e = 0; e < n; e++) {
	    if (cell[next[e]] == kSea) {
		cell[next[e]] |= kReached;
		queue.push_back(static_cast<uint32_t>(next[e]));
	    }
	}
    }
    std::atomic<long> cut{0};
    pool->For(cell.size(), size_t(1) << 18, [&](size_t lo, size_t hi) {
	long n = 0;
	for (size_t k = lo; k < hi; k++) {
	    uint8_t &c = cell[k];
	    if (c == kSea) {
		c = kLowLand;
		n++;
	    } else {
		c &= ~kReached;
	    }
	}
	cut += n;
    });
    return cut;
}

/*
 *----------------------------------------------------------------------
 *
 * MaskRegion --
 *
 *	Makes the land mask of a planned region whose monthly fields are
 *	made.  With a relief mask, a pixel takes the kind of the nearest
 *	relief cell; where the relief grid does not reach (or without one)
 *	a covered pixel is land when it has no value in any month: for a
 *	grid coarser than a pixel, when the nearest source cell has none.
 *
 * Results:
 *	The region's mask; a pixel outside both grids is sea.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

LandMask
MaskRegion(const RegionPlan &plan, const RegionFields &values,
	const SstSource &source, const MonthlyFields &fields,
	const ReliefMask *relief)
{
    const Region &r = *plan.region;
    std::vector<int> reliefRow(kMapSize, -1), reliefColumn(kMapSize, -1);
    if (relief) {
	for (int k = 0; k < kMapSize; k++) {
	    reliefRow[k] = NearestOnAxis(relief->lat, PixelLatitude(r, k));
	    reliefColumn[k] = NearestOnAxis(relief->lon, PixelLongitude(r, k));
	}
    }
    size_t reliefLon = relief ? relief->lon.value.size() : 0;
    LandMask land(kMapPixels, kSea);
    for (int y = 0; y < kMapSize; y++) {
	const AxisHit &rh = plan.row[y];
	for (int x = 0; x < kMapSize; x++) {
	    const AxisHit &ch = plan.column[x];
	    size_t p = static_cast<size_t>(y) * kMapSize + x;
	    uint8_t kind = kSea;
	    if (relief && reliefRow[y] >= 0 && reliefColumn[x] >= 0) {
		kind = relief->land[reliefRow[y] * reliefLon + reliefColumn[x]];
	    } else if (rh.covered && ch.covered) {
		bool valued = false;
		if (source.fine) {
		    for (int m = 0; m < kMonths && !valued; m++) {
			valued = !std::isnan(values.month[m][p]);
		    }
		} else {
		    int i = rh.w < 0.5 ? rh.lo : rh.hi;
		    int j = ch.w < 0.5 ? ch.lo : ch.hi;
		    valued = fields.EverValid(i, j);
		}
		kind = valued ? kSea : kLand;
	    }
	    land[p] = kind;
	}
    }
    return land;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeLandMasks --
 *
 *	The mask stage: finishes the relief mask, when there is one, with
 *	MarkLowLand, and then masks every planned region with MaskRegion,
 *	the regions on the pool's threads.  Runs once the monthly fields
 *	are made, before the gaps are filled.
 *
 * Results:
 *	The masks, in the order of the plans.
 *
 * Side effects:
 *	Marks the low land of *relief and sets relief->lowLandCells.
 *	Throws std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

std::vector<LandMask>
MakeLandMasks(const SstSource &source, const std::vector<RegionPlan> &plans,
	const MonthlyFields &fields, ReliefMask *relief, WorkerPool *pool)
{
    if (relief) {
	relief->lowLandCells = MarkLowLand(relief, source, fields, pool);
    }
    std::vector<LandMask> masks(plans.size());
    pool->Run(plans.size(), [&](size_t r) {
	masks[r] = MaskRegion(plans[r], fields.region[r], source, fields,
		relief);
    });
    return masks;
}

} // namespace maps
