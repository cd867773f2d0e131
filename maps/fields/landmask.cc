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
#include <cmath>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * MarkLowLand --
 *
 *	Tells the sea from low land in a relief mask.  Starts from every
 *	sea cell whose nearest source cell has a value in some month (open
 *	water by the climatology itself) and spreads through neighbouring
 *	sea cells, north, south, east and west (across joined
 *	longitudes).
 *
 * Results:
 *	The number of sea cells not reached, now marked kLowLand.
 *
 * Side effects:
 *	Marks those cells of relief->land kLowLand.
 *
 *----------------------------------------------------------------------
 */

long
MarkLowLand(ReliefMask *relief, const SstSource &source,
	const MonthlyFields &fields)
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
    std::vector<uint32_t> queue;
    queue.reserve(
	    static_cast<size_t>(std::count(cell.begin(), cell.end(), kSea)));
    for (size_t i = 0; i < nlat; i++) {
	if (srcRow[i] < 0) {
	    continue;
	}
	for (size_t j = 0; j < nlon; j++) {
	    size_t k = i * nlon + j;
	    if (cell[k] == kSea && srcCol[j] >= 0
		    && fields.EverValid(srcRow[i], srcCol[j])) {
		cell[k] |= kReached;
		queue.push_back(static_cast<uint32_t>(k));
	    }
	}
    }
    for (size_t head = 0; head < queue.size(); head++) {
	size_t k = queue[head];
	size_t i = k / nlon, j = k % nlon;
	size_t next[4];
	int n = 0;
	if (i > 0) {
	    next[n++] = k - nlon;
	}
	if (i + 1 < nlat) {
	    next[n++] = k + nlon;
	}
	if (relief->lon.joined[j]) {
	    next[n++] = i * nlon + (j + 1) % nlon;
	}
	size_t w = (j + nlon - 1) % nlon;
	if (relief->lon.joined[w]) {
	    next[n++] = i * nlon + w;
	}
	for (int e = 0; e < n; e++) {
	    if (cell[next[e]] == kSea) {
		cell[next[e]] |= kReached;
		queue.push_back(static_cast<uint32_t>(next[e]));
	    }
	}
    }
    long cut = 0;
    for (uint8_t &c : cell) {
	if (c == kSea) {
	    c = kLowLand;
	    cut++;
	} else {
	    c &= ~kReached;
	}
    }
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
	relief->lowLandCells = MarkLowLand(relief, source, fields);
    }
    std::vector<LandMask> masks(plans.size());
    pool->Run(plans.size(), [&](size_t r) {
	masks[r] = MaskRegion(plans[r], fields.region[r], source, fields,
		relief);
    });
    return masks;
}

} // namespace maps
