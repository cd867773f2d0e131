/*
 * relief.cc --
 *
 *	The relief grid of the land mask: land where the relief is above 0,
 *	sea where it is at or below 0, read a band of rows at a time.
 */

#include "input/internal.h"

#include <algorithm>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * ReadRelief --
 *
 *	Reads the relief grid of `path` into a land mask: kLand where
 *	the relief is above 0, kSea where it is at or below 0 or
 *	missing.  The variable is `variable` when given, else the one
 *	ChooseRelief picks.  Other dimensions must have length 1.  Reads
 *	a band of rows at a time to keep memory low, each turned into land
 *	and sea on the threads of `pool` while the next is read.
 *
 * Results:
 *	true with the mask in *mask; false with a message naming the
 *	file in *err, also when the file changed while it was read.
 *
 * Side effects:
 *	None; the file is closed again.  Throws std::bad_alloc when
 *	memory runs out.
 *
 *----------------------------------------------------------------------
 */

bool
ReadRelief(const std::string &path, const std::string &variable,
	WorkerPool *pool, ReliefMask *mask, std::string *err)
{
    GridVariable g;
    std::vector<Dim> dims;
    if (!OpenGrid(path, variable, Kind::Relief, &g, &dims, err)) {
	return false;
    }
    for (size_t d = 0; d < dims.size(); d++) {
	int di = static_cast<int>(d);
	if (di != g.latDim && di != g.lonDim && dims[d].length != 1) {
	    *err = path + ": relief variable " + g.name + " has a dimension "
		    + dims[d].name + " of length "
		    + std::to_string(dims[d].length)
		    + " besides latitude and longitude";
	    return false;
	}
    }
    mask->path = path;
    mask->variable = g.name;
    mask->units = g.units;
    mask->global = g.global;
    mask->lat = g.lat;
    mask->lon = g.lon;
    size_t nlat = mask->lat.value.size(), nlon = mask->lon.value.size();
    if (static_cast<double>(nlat) * nlon > 256.0 * 1024 * 1024) {
	*err = path + ": a relief grid of " + std::to_string(nlat) + " by "
		+ std::to_string(nlon)
		+ " cells is larger than marlume-maps can "
		  "hold within its memory bound; coarsen it first, for "
		  "instance "
		  "with cdo remapcon";
	return false;
    }

    /* Where each file index lands on the sorted axes (-1: dropped). */
    std::vector<long> latOf = AxisPositions(mask->lat, g.dimLength[g.latDim]);
    std::vector<long> lonOf = AxisPositions(mask->lon, g.dimLength[g.lonDim]);
    mask->land.assign(nlat * nlon, kSea);

    bool latOuter = g.latDim < g.lonDim;
    size_t outerLen = g.dimLength[std::min(g.latDim, g.lonDim)];
    size_t innerLen = g.dimLength[std::max(g.latDim, g.lonDim)];
    size_t block = std::max<size_t>(1, (1u << 22) / innerLen);
    /* The block read is turned into land and sea on the pool while the
     * next one is read; the two buffers take turns. */
    std::vector<float> buf[2];
    PoolBatchGuard marking(pool);
    auto mark = [&](float *values, size_t o, size_t n) {
	pool->For(n, std::max<size_t>(1, (size_t(1) << 16) / innerLen),
		[&, values, o](size_t lo, size_t hi) {
	    UnpackValues(g.unpack, values + lo * innerLen,
		    (hi - lo) * innerLen);
	    for (size_t a = lo; a < hi; a++) {
		for (size_t b = 0; b < innerLen; b++) {
		    size_t li = latOuter ? o + a : b;
		    size_t lj = latOuter ? b : o + a;
		    if (latOf[li] < 0 || lonOf[lj] < 0) {
			continue;
		    }
		    if (values[a * innerLen + b] > 0) {
			mask->land[latOf[li] * nlon + lonOf[lj]] = kLand;
		    }
		}
	    }
	});
    };
    size_t k = 0;
    for (size_t o = 0; o < outerLen; o += block, k++) {
	size_t n = std::min(block, outerLen - o);
	bool read = ReadRawBand(g, 0, o, n, &buf[k % 2], err);
	marking.Wait();
	if (!read) {
	    return false;
	}
	float *values = buf[k % 2].data();
	marking.Start(1, [&mark, values, o, n](size_t) { mark(values, o, n); });
    }
    marking.Wait();
    return CheckUnchanged(g, err);
}

} // namespace maps
