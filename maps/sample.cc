/*
 * sample.cc --
 *
 *	Laying a region's 512 by 512 pixels onto the source grid and
 *	rendering one monthly map: land mask, bilinear interpolation and
 *	quantisation to the colour scale.
 */

#include "maps.h"

#include <cmath>

namespace maps {

/*
 * PixelLatitude, PixelLongitude --
 *	The position the viewer's readout gives for pixel row y or column x
 *	of a region's map; the longitude keeps growing past 360.
 */
double
PixelLatitude(const Region &r, int y)
{
    return r.originLat - y * kPixelSize;
}

double
PixelLongitude(const Region &r, int x)
{
    return r.originLon + x * kPixelSize;
}

/*
 * PlanRegion --
 *	Fills *plan for region `r`: where each map row and column falls on
 *	the source grid, which pixels are land and how many are covered.
 *	With a relief mask, a pixel takes the kind of the nearest relief
 *	cell (where the relief grid does not reach, the rule below applies).  Without one, a pixel is land when the nearest source cell
 *	has no value in any month.
 */
void
PlanRegion(const Region &r, const SstGrid &grid, const ReliefMask *relief,
           RegionPlan *plan)
{
    plan->region = &r;
    plan->row.resize(kMapSize);
    plan->column.resize(kMapSize);
    for (int k = 0; k < kMapSize; k++) {
        plan->row[k] = LocateOnAxis(grid.lat, PixelLatitude(r, k));
        plan->column[k] = LocateOnAxis(grid.lon, PixelLongitude(r, k));
    }
    std::vector<int> reliefRow(kMapSize, -1), reliefColumn(kMapSize, -1);
    if (relief) {
        for (int k = 0; k < kMapSize; k++) {
            reliefRow[k] = NearestOnAxis(relief->lat, PixelLatitude(r, k));
            reliefColumn[k] = NearestOnAxis(relief->lon, PixelLongitude(r, k));
        }
    }
    size_t nlon = grid.lon.value.size();
    size_t reliefLon = relief ? relief->lon.value.size() : 0;
    plan->land.assign(static_cast<size_t>(kMapSize) * kMapSize, 0);
    plan->covered = 0;
    for (int y = 0; y < kMapSize; y++) {
        const AxisHit &rh = plan->row[y];
        for (int x = 0; x < kMapSize; x++) {
            const AxisHit &ch = plan->column[x];
            bool covered = rh.covered && ch.covered;
            plan->covered += covered;
            uint8_t land = 0;
            if (relief && reliefRow[y] >= 0 && reliefColumn[x] >= 0) {
                land = relief->land[reliefRow[y] * reliefLon + reliefColumn[x]];
            } else if (covered) {
                int i = rh.w < 0.5 ? rh.lo : rh.hi;
                int j = ch.w < 0.5 ? ch.lo : ch.hi;
                land = grid.everValid[i * nlon + j] ? kSea : kLand;
            }
            plan->land[y * kMapSize + x] = land;
        }
    }
}

/*
 * SamplePixel --
 *	Bilinear interpolation of month `month` at the position given by a
 *	row and a column hit.  Corners without a value drop out and the
 *	weights of the others are scaled up to one, so a pixel between a
 *	cell with a value and a gap takes the value of the nearer side.
 *	Returns false, leaving *celsius alone, when no corner of non-zero
 *	weight has a value.
 */
bool
SamplePixel(const SstGrid &grid, int month, const AxisHit &row,
            const AxisHit &column, double *celsius)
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
            float v = grid.value[grid.Cell(month, lat[a], lon[b])];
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
 * RenderMap --
 *	Renders month `month` of a planned region into *pixels, 512 rows of
 *	512 palette indices: land colour on land, the scale row of the
 *	interpolated temperature at sea, the no-data colour at sea without a
 *	value or outside the grid.  Returns the pixel counts.
 */
MapStats
RenderMap(const SstGrid &grid, const RegionPlan &plan, int month,
          std::vector<uint8_t> *pixels)
{
    MapStats stats;
    pixels->resize(static_cast<size_t>(kMapSize) * kMapSize);
    for (int y = 0; y < kMapSize; y++) {
        const AxisHit &rh = plan.row[y];
        uint8_t *out = pixels->data() + static_cast<size_t>(y) * kMapSize;
        for (int x = 0; x < kMapSize; x++) {
            const AxisHit &ch = plan.column[x];
            double t;
            uint8_t kind = plan.land[y * kMapSize + x];
            if (kind != kSea) {
                out[x] = kind == kDepression ? kLand2Index : kLandIndex;
                stats.land++;
            } else if (rh.covered && ch.covered
                       && SamplePixel(grid, month, rh, ch, &t)) {
                bool clamped;
                out[x] = static_cast<uint8_t>(QuantiseRow(t, &clamped));
                stats.sea++;
                stats.clamped += clamped;
            } else {
                out[x] = kNoDataIndex;
                stats.noData++;
            }
        }
    }
    return stats;
}

} // namespace maps
