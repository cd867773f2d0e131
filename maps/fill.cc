/*
 * fill.cc --
 *
 *	Extrapolation into the gaps of the source grid next to cells that
 *	have a value, so that sea pixels along a coast, where the coarse
 *	source grid has no value, still get a temperature.
 */

#include "maps.h"

#include <cmath>

namespace maps {

/*
 * FillCoastalGaps --
 *	For each month, `reach` times over: every cell without a value that
 *	has at least one neighbour with a value (among its eight, across
 *	joined longitudes only) takes the mean of those neighbours.  A gap
 *	cell thus gets a value extrapolated from the nearest cells with one
 *	when they are at most `reach` cells away, and stays without a value
 *	otherwise.  Returns the number of cells filled, over all months.
 */
long
FillCoastalGaps(SstGrid *grid, int reach)
{
    int nlat = static_cast<int>(grid->lat.value.size());
    int nlon = static_cast<int>(grid->lon.value.size());
    std::vector<int> east(nlon), west(nlon);
    for (int j = 0; j < nlon; j++) {
        east[j] = grid->lon.joined[j] ? (j + 1) % nlon : -1;
        int w = (j + nlon - 1) % nlon;
        west[j] = grid->lon.joined[w] ? w : -1;
    }
    long filled = 0;
    std::vector<float> next;
    for (int m = 0; m < kMonths; m++) {
        float *field = &grid->value[grid->Cell(m, 0, 0)];
        for (int pass = 0; pass < reach; pass++) {
            next.assign(field, field + static_cast<size_t>(nlat) * nlon);
            long changed = 0;
            for (int i = 0; i < nlat; i++) {
                for (int j = 0; j < nlon; j++) {
                    if (!std::isnan(field[i * nlon + j])) {
                        continue;
                    }
                    double sum = 0;
                    int n = 0;
                    for (int di = -1; di <= 1; di++) {
                        int ii = i + di;
                        if (ii < 0 || ii >= nlat) {
                            continue;
                        }
                        for (int jj : {west[j], j, east[j]}) {
                            if (jj < 0 || (di == 0 && jj == j)) {
                                continue;
                            }
                            float v = field[ii * nlon + jj];
                            if (!std::isnan(v)) {
                                sum += v;
                                n++;
                            }
                        }
                    }
                    if (n > 0) {
                        next[i * nlon + j] = static_cast<float>(sum / n);
                        changed++;
                    }
                }
            }
            std::copy(next.begin(), next.end(), field);
            filled += changed;
            if (changed == 0) {
                break;
            }
        }
    }
    return filled;
}

} // namespace maps
