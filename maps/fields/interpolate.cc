/*
 * interpolate.cc --
 *
 *	Bilinear interpolation of a monthly field of a source grid coarser
 *	than a pixel at the positions of a region's pixels.
 */

#include "fields/fields.h"

#include <cmath>

namespace maps {

/*
 *----------------------------------------------------------------------
 *
 * SamplePixel --
 *
 *	Interpolates a monthly field of the source grid (lonCount values a
 *	latitude) bilinearly at the position given by a row and a column
 *	hit.  Corners without a value drop out and the weights of the
 *	others are scaled up to one, so that a pixel between a cell with a
 *	value and a gap takes the value of the nearer side.
 *
 * Results:
 *	true with the temperature in *celsius; false, *celsius left alone,
 *	when no corner of non-zero weight has a value.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
SamplePixel(const std::vector<float> &field, size_t lonCount,
	const AxisHit &row, const AxisHit &column, double *celsius)
{
    const int lat[2] = {row.lo, row.hi};
    const int lon[2] = {column.lo, column.hi};
    const double wy[2] = {1 - row.w, row.w};
    const double wx[2] = {1 - column.w, column.w};
    double sum = 0, weight = 0;
    for (int a = 0; a < 2; a++) {
	for (int b = 0; b < 2; b++) {
	    double w = wy[a] * wx[b];
	    if (w <= 0) {
		continue;
	    }
	    float v = field[static_cast<size_t>(lat[a]) * lonCount + lon[b]];
	    if (!std::isnan(v)) {
		sum += w * v;
		weight += w;
	    }
	}
    }
    if (weight < 1e-9) {
	return false;
    }
    *celsius = sum / weight;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * SampleRows --
 *
 *	Samples rows `first` to `last` - 1 of a region's map from a monthly
 *	field of a coarse source grid, as SamplePixel does: the weights of
 *	a row and of a column are worked out once for the rows, and each
 *	pixel's four are their products, taken in SamplePixel's order so
 *	that the sums round alike.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets every pixel of those rows in *out (kMapPixels values): the
 *	interpolated temperature where the grid covers the pixel and a
 *	corner has a value, NaN elsewhere.
 *
 *----------------------------------------------------------------------
 */

void
SampleRows(const float *field, size_t lonCount, const RegionPlan &plan,
	int first, int last, std::vector<float> *out)
{
    const float nan = std::nanf("");
    double wx[kMapSize][2];
    for (int x = 0; x < kMapSize; x++) {
	wx[x][0] = 1 - plan.column[x].w;
	wx[x][1] = plan.column[x].w;
    }
    const float *cells = field;
    for (int y = first; y < last; y++) {
	float *line = out->data() + static_cast<size_t>(y) * kMapSize;
	const AxisHit &rh = plan.row[y];
	if (!rh.covered) {
	    std::fill(line, line + kMapSize, nan);
	    continue;
	}
	const double wy[2] = {1 - rh.w, rh.w};
	const float *lat[2] = {cells + static_cast<size_t>(rh.lo) * lonCount,
	    cells + static_cast<size_t>(rh.hi) * lonCount};
	for (int x = 0; x < kMapSize; x++) {
	    const AxisHit &ch = plan.column[x];
	    if (!ch.covered) {
		line[x] = nan;
		continue;
	    }
	    const int lon[2] = {ch.lo, ch.hi};
	    double sum = 0, weight = 0;
	    for (int a = 0; a < 2; a++) {
		for (int b = 0; b < 2; b++) {
		    double w = wy[a] * wx[x][b];
		    float v = lat[a][lon[b]];
		    if (w > 0 && !std::isnan(v)) {
			sum += w * v;
			weight += w;
		    }
		}
	    }
	    line[x] = weight < 1e-9 ? nan : static_cast<float>(sum / weight);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SampleMonth --
 *
 *	Samples month m of a region's map from the month's cell field of
 *	a coarse source grid (SampleRows).
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets every pixel of *out, sized to kMapPixels.
 *
 *----------------------------------------------------------------------
 */

void
SampleMonth(const MonthlyFields &fields, const RegionPlan &plan, int m,
	std::vector<float> *out)
{
    out->resize(kMapPixels);
    SampleRows(fields.cell[m].get(), fields.lonCount, plan, 0, kMapSize, out);
}

/*
 *----------------------------------------------------------------------
 *
 * SampledValue --
 *
 *	Tells whether any pixel of a region's maps gets a value from a
 *	coarse source grid in some month.  A pixel none of whose corners
 *	of non-zero weight ever had a value gets none in any month, which
 *	settles most regions without one at once; the others are sampled
 *	until a value turns up.
 *
 * Results:
 *	true when one does.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
SampledValue(const MonthlyFields &fields, const RegionPlan &plan)
{
    bool possible = false;
    for (int y = 0; y < kMapSize && !possible; y++) {
	const AxisHit &rh = plan.row[y];
	for (int x = 0; rh.covered && x < kMapSize && !possible; x++) {
	    const AxisHit &ch = plan.column[x];
	    const int lat[2] = {rh.lo, rh.hi}, lon[2] = {ch.lo, ch.hi};
	    const double wy[2] = {1 - rh.w, rh.w}, wx[2] = {1 - ch.w, ch.w};
	    for (int k = 0; ch.covered && k < 4 && !possible; k++) {
		possible = wy[k / 2] * wx[k % 2] > 0
			&& fields.EverValid(lat[k / 2], lon[k % 2]);
	    }
	}
    }
    std::vector<float> row(kMapPixels);
    for (int m = 0; m < kMonths && possible; m++) {
	for (int y = 0; y < kMapSize; y++) {
	    SampleRows(fields.cell[m].get(), fields.lonCount, plan, y, y + 1,
		    &row);
	    const float *line = row.data() + static_cast<size_t>(y) * kMapSize;
	    for (int x = 0; x < kMapSize; x++) {
		if (!std::isnan(line[x])) {
		    return true;
		}
	    }
	}
    }
    return false;
}

} // namespace maps
