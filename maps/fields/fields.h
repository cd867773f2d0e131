/*
 * fields.h --
 *
 *	The fields stage of marlume-maps: from the source to the twelve
 *	monthly temperature fields of every region in pixel space, and
 *	their land masks.  In the order the run takes them:
 *
 *	    PlanRegion		where each map row and column falls on the
 *				source grid (plan.cc);
 *	    AccumulateMonths	the monthly means of the source's steps in
 *				every region's pixels (accumulate.cc, with
 *				the bilinear sampling of interpolate.cc);
 *	    CheckValues		the source refused when it has no value or
 *				implausible ones (accumulate.cc);
 *	    CheckRegionValues	the source refused when it has no value in
 *				the regions asked for (coverage.cc);
 *	    MakeLandMasks	land, low land and sea of every pixel
 *				(landmask.cc);
 *	    FillGaps		coastal gaps filled from the sea beside
 *				them (fill.cc).
 */

#ifndef MARLUME_MAPS_FIELDS_H
#define MARLUME_MAPS_FIELDS_H

#include "core/core.h"
#include "input/input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace maps {

/* Pixels of one map. */
constexpr size_t kMapPixels = static_cast<size_t>(kMapSize) * kMapSize;

/*
 * Where a region's map lies on the source grid: for each map row the
 * latitude hit, for each column the longitude hit, and how many pixels
 * the grid covers.
 */
struct RegionPlan {
    const Region *region = nullptr;
    std::vector<AxisHit> row, column;
    long covered = 0;		/* pixels inside the grid */
};

/*
 * One region's twelve monthly fields, [y][x] Celsius, NaN for none.  A
 * fine grid's are made by the pass over the source; a coarse grid's are
 * sampled from the cell fields month by month when a map is made
 * (SampleMonth), and held all at once only by FillGaps.
 */
struct RegionFields {
    std::vector<float> month[kMonths];
};

/*
 * What the pass over the source's values makes: for a fine grid the
 * monthly fields of every planned region (in the order of the plans),
 * for a coarse one the monthly means of the grid's cells; which source
 * cells had a value in some month, and how many cells of the steps had
 * one and how many of those were implausible for sea water, and how many
 * cell-steps held sea-ice flags.
 */
struct MonthlyFields {
    std::vector<RegionFields> region;
    std::unique_ptr<float[]> cell[kMonths];	/* coarse grids: [lat][lon] */
    size_t lonCount = 0;		/* longitudes of the source grid */
    std::vector<uint64_t> everValid;	/* bits [lat][lon] */
    long validCells = 0;		/* cells of the steps with a value */
    long implausible = 0;		/* of them outside -5 to 45 Celsius */
    long iceCells = 0;			/* cell-steps flagged as sea ice */

    bool EverValid(size_t i, size_t j) const {
	size_t k = i * lonCount + j;
	return (everValid[k >> 6] >> (k & 63)) & 1;
    }
};

/*
 * A month as sums over its steps, of weight times value and of weight,
 * in fixed point (FixedPoint) so that sums made apart and added equal
 * those made at once: per pixel [y][x] of one region for a grid finer
 * than a pixel, per cell [lat][lon] of the grid for a coarser one (a
 * cell's mean is sampled bilinearly afterwards, weight one a step).
 */
struct PixelTotals {
    std::vector<int64_t> sum, weight;
};

/* Units of the fixed point: 2^-26.  Weights are about 1 a cell and
 * values are clamped to within 100 (ClampValue), so a pixel of a
 * 0.005-degree grid sums 10^5 steps without overflow. */
constexpr int kFixedBits = 26;

/*
 *----------------------------------------------------------------------
 *
 * FixedPoint --
 *
 *	Turns a weight, or a weight times a value, into the fixed point
 *	of the month sums.
 *
 * Results:
 *	x in units of 2^-kFixedBits, rounded to the nearest.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline int64_t
FixedPoint(double x)
{
    /* llround(ldexp(x, kFixedBits)) without the two library calls: the
     * power of two scales exactly, and the sums' bounds keep the result
     * far inside int64_t. */
    constexpr double kScale = static_cast<double>(int64_t(1) << kFixedBits);
    return static_cast<int64_t>(RoundHalfAway(x * kScale));
}

/*
 *----------------------------------------------------------------------
 *
 * ClampValue --
 *
 *	Bounds a value before it is summed, so that a wild one cannot
 *	overflow the sums; within 100 degrees it is kept as it is.
 *
 * Results:
 *	v clamped to -100 to 100.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline double
ClampValue(float v)
{
    return std::min(100.0, std::max(-100.0, static_cast<double>(v)));
}

/* What receives each month's totals: month, one a region, error. */
using TotalsSink = std::function<bool(int,
	const std::vector<const PixelTotals *> &, std::string *)>;

/* One region's land mask, [y][x]: kSea, kLand or kLowLand. */
using LandMask = std::vector<uint8_t>;

/* plan.cc */
RegionPlan PlanRegion(const Region &r, const SstSource &source);

/* accumulate.cc */
bool AccumulateMonths(const SstSource &source,
	const std::vector<RegionPlan> &plans, WorkerPool *pool, bool progress,
	const TotalsSink *sink, MonthlyFields *fields, std::string *err);
void MonthFromTotals(const SstSource &source,
	const std::vector<RegionPlan> &plans, int m,
	const std::vector<const PixelTotals *> &totals, WorkerPool *pool,
	MonthlyFields *fields);
bool CheckValues(const SstSource &source, const MonthlyFields &fields,
	std::string *err);

/* coverage.cc */
bool CheckRegionValues(const SstSource &source,
	const std::vector<RegionPlan> &plans, const MonthlyFields &fields,
	bool haveRelief, std::vector<std::string> *warnings, std::string *err);

/* interpolate.cc */
bool SamplePixel(const std::vector<float> &field, size_t lonCount,
	const AxisHit &row, const AxisHit &column, double *celsius);
void SampleRows(const float *field, size_t lonCount, const RegionPlan &plan,
	int first, int last, std::vector<float> *out);
void SampleMonth(const MonthlyFields &fields, const RegionPlan &plan, int m,
	std::vector<float> *out);
bool SampledValue(const MonthlyFields &fields, const RegionPlan &plan);

/* landmask.cc */
long MarkLowLand(ReliefMask *relief, const SstSource &source,
	const MonthlyFields &fields, WorkerPool *pool);
LandMask MaskRegion(const RegionPlan &plan, const RegionFields &values,
	const SstSource &source, const MonthlyFields &fields,
	const ReliefMask *relief);
std::vector<LandMask> MakeLandMasks(const SstSource &source,
	const std::vector<RegionPlan> &plans, const MonthlyFields &fields,
	ReliefMask *relief, WorkerPool *pool);

/* fill.cc */
int FillReachPixels(const SstSource &source, int cells);
long FillCoastalGaps(const RegionPlan &plan, const LandMask &land, int reach,
	std::vector<float> *values);
long FillGaps(const SstSource &source, const std::vector<RegionPlan> &plans,
	const std::vector<LandMask> &masks, int reach, WorkerPool *pool,
	MonthlyFields *fields);

} // namespace maps

#endif /* MARLUME_MAPS_FIELDS_H */
