/*
 * accumulate.cc --
 *
 *	From the source's steps to the twelve monthly fields of every
 *	region in pixel space.  Month by month, the steps of the month are
 *	read band by band and averaged per cell (sums in double, a step
 *	without a value in a cell left out of that cell's mean), as cdo
 *	ymonmean does; the band's means then go into the regions' pixels:
 *	as area-weighted sums of the cells inside each pixel when the cells
 *	are finer than a pixel, or into one month's field of the (then
 *	small) grid for bilinear sampling.  Memory does not grow with the
 *	size of the source or the number of steps: a band is at most
 *	kBandCells cells, the accumulators are per pixel.
 */

#include "maps.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace maps {

namespace {

/* Cells read at a time: 2 M cells, 8 MB of floats plus 24 MB of sums and
 * counts. */
constexpr size_t kBandCells = size_t(1) << 21;

/* Plausible sea-water temperatures after conversion, in Celsius. */
constexpr double kColdest = -5, kWarmest = 45;

/*
 * Where the cells of a fine grid go in one region: the pixel row of
 * each sorted latitude and the pixel column of each sorted longitude
 * (-1 outside the region), the runs of longitudes inside, and the
 * per-pixel sums of weight times value and of weight.
 */
struct PixelSums {
    std::vector<int> rowOf, colOf;
    std::vector<std::pair<size_t, size_t>> runs;   /* [first, last) */
    std::vector<double> sum, weight;
};

/*
 * PlanPixelSums --
 *	Fills *ps for region `r`: a cell belongs to the pixel whose box of
 *	kPixelSize degrees around the pixel's position holds the cell's
 *	centre.
 */
void
PlanPixelSums(const Region &r, const SstGrid &grid, PixelSums *ps)
{
    const std::vector<double> &lat = grid.lat.value, &lon = grid.lon.value;
    ps->rowOf.assign(lat.size(), -1);
    ps->colOf.assign(lon.size(), -1);
    for (size_t i = 0; i < lat.size(); i++) {
        long y = std::lround((r.originLat - lat[i]) / kPixelSize);
        if (y >= 0 && y < kMapSize) {
            ps->rowOf[i] = static_cast<int>(y);
        }
    }
    for (size_t j = 0; j < lon.size(); j++) {
        double d = std::fmod(lon[j] - r.originLon + 720.0, 360.0);
        if (d > 360.0 - 0.5 * kPixelSize) {
            d -= 360.0;
        }
        long x = std::lround(d / kPixelSize);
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
    size_t pixels = static_cast<size_t>(kMapSize) * kMapSize;
    ps->sum.assign(pixels, 0);
    ps->weight.assign(pixels, 0);
}

/* Widths of the cells of an axis: half the distance to each neighbour. */
std::vector<double>
CellWidths(const Axis &axis)
{
    const std::vector<double> &v = axis.value;
    std::vector<double> w(v.size(), axis.spacing);
    for (size_t k = 0; k < v.size(); k++) {
        double lo = k > 0 ? v[k] - v[k - 1] : axis.spacing;
        double hi = k + 1 < v.size() ? v[k + 1] - v[k] : axis.spacing;
        w[k] = 0.5 * (std::min(lo, 2 * axis.spacing)
                      + std::min(hi, 2 * axis.spacing));
    }
    return w;
}

/* The self-rewriting progress line on standard error. */
struct Progress {
    bool on;
    long done = 0, total = 1;
    std::chrono::steady_clock::time_point last{};

    void Show(int month) {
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
    ~Progress() {
        if (on) {
            std::fprintf(stderr, "\r%50s\r", "");
            std::fflush(stderr);
        }
    }
};

/*
 * SampleInParallel --
 *	Samples month `month` of every region from the coarse grid's field,
 *	in stripes of 32 rows spread over one thread per core.
 */
void
SampleInParallel(const SstGrid &grid, int month, std::vector<RegionPlan> *plans)
{
    constexpr int kStripe = 32;
    const int stripes = kMapSize / kStripe;
    const int jobs = static_cast<int>(plans->size()) * stripes;
    for (RegionPlan &plan : *plans) {
        plan.value[month].assign(static_cast<size_t>(kMapSize) * kMapSize,
                                 std::nanf(""));
    }
    std::atomic<int> next{0};
    auto work = [&] {
        for (int job; (job = next.fetch_add(1)) < jobs;) {
            SampleRows(grid, month, job % stripes * kStripe,
                       (job % stripes + 1) * kStripe, &(*plans)[job / stripes]);
        }
    };
    int threads = std::max(1, std::min<int>(jobs,
        static_cast<int>(std::thread::hardware_concurrency())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread &t : pool) {
        t.join();
    }
}

} // namespace

/*
 * BuildMonths --
 *	Makes the twelve monthly fields of every planned region (each
 *	plan's rows and columns already located) from the source's steps,
 *	sets grid->everValid, validCells and implausible, and refuses a
 *	source without any value or with more than 1 % of its values
 *	outside -5 to 45 degrees Celsius (wrong units).  With `progress`
 *	shows a progress line on standard error.  Returns false with a
 *	message naming the source.
 */
bool
BuildMonths(SstGrid *grid, std::vector<RegionPlan> *plans, bool progress,
            std::string *err)
{
    const GridVariable &layout = grid->files[0];
    size_t nlat = grid->lat.value.size(), nlon = grid->lon.value.size();
    bool latOuter = layout.latDim < layout.lonDim;
    size_t outerLen = layout.dimLength[std::min(layout.latDim, layout.lonDim)];
    size_t innerLen = layout.dimLength[std::max(layout.latDim, layout.lonDim)];
    std::vector<long> latOf(layout.dimLength[layout.latDim], -1),
        lonOf(layout.dimLength[layout.lonDim], -1);
    for (size_t i = 0; i < nlat; i++) {
        latOf[grid->lat.sourceIndex[i]] = static_cast<long>(i);
    }
    for (size_t j = 0; j < nlon; j++) {
        lonOf[grid->lon.sourceIndex[j]] = static_cast<long>(j);
    }
    grid->everValid.assign((nlat * nlon + 63) / 64, 0);
    grid->validCells = 0;
    grid->implausible = 0;

    std::vector<PixelSums> sums(grid->fine ? plans->size() : 0);
    std::vector<double> latWeight, lonWidth;
    if (grid->fine) {
        for (size_t r = 0; r < plans->size(); r++) {
            PlanPixelSums(*(*plans)[r].region, *grid, &sums[r]);
        }
        latWeight = CellWidths(grid->lat);
        for (size_t i = 0; i < nlat; i++) {
            latWeight[i] *= std::cos(grid->lat.value[i] * M_PI / 180.0);
        }
        lonWidth = CellWidths(grid->lon);
    }

    size_t rows = std::max<size_t>(1, kBandCells / innerLen);
    size_t bands = (outerLen + rows - 1) / rows;
    std::vector<std::vector<const Step *>> monthSteps(kMonths);
    for (const Step &s : grid->steps) {
        monthSteps[s.time.month].push_back(&s);
    }
    Progress shown{progress};
    shown.total = static_cast<long>(bands * grid->steps.size());
    std::vector<float> band, values;
    std::vector<double> sum;
    std::vector<uint32_t> count;
    const size_t pixels = static_cast<size_t>(kMapSize) * kMapSize;

    for (int m = 0; m < kMonths; m++) {
        const std::vector<const Step *> &list = monthSteps[m];
        if (grid->fine) {
            for (PixelSums &ps : sums) {
                std::fill(ps.sum.begin(), ps.sum.end(), 0.0);
                std::fill(ps.weight.begin(), ps.weight.end(), 0.0);
            }
        } else {
            grid->field.assign(nlat * nlon, std::nanf(""));
        }
        for (size_t o = 0; o < outerLen; o += rows) {
            size_t n = std::min(rows, outerLen - o);
            size_t cells = n * innerLen;

            /* The band's mean over the month's steps, NaN where no step
             * has a value. */
            if (list.size() == 1) {
                const Step &s = *list[0];
                if (!ReadBand(grid->files[s.file], s.index, o, n, &band, err)) {
                    return false;
                }
                shown.done++;
                shown.Show(m);
            } else {
                sum.assign(cells, 0.0);
                count.assign(cells, 0);
                for (const Step *s : list) {
                    if (!ReadBand(grid->files[s->file], s->index, o, n,
                                  &values, err)) {
                        return false;
                    }
                    for (size_t k = 0; k < cells; k++) {
                        float v = values[k];
                        if (!std::isnan(v)) {
                            sum[k] += v;
                            count[k]++;
                        }
                    }
                    shown.done++;
                    shown.Show(m);
                }
                band.resize(cells);
                for (size_t k = 0; k < cells; k++) {
                    band[k] = count[k] ? static_cast<float>(sum[k] / count[k])
                                       : std::nanf("");
                }
            }

            /* Which cells ever have a value; into the coarse field. */
            for (size_t a = 0; a < n; a++) {
                long ia = latOuter ? latOf[o + a] : -1;
                long ja = latOuter ? -1 : lonOf[o + a];
                if (latOuter ? ia < 0 : ja < 0) {
                    continue;
                }
                const float *row = band.data() + a * innerLen;
                for (size_t b = 0; b < innerLen; b++) {
                    float v = row[b];
                    long i = latOuter ? ia : latOf[b];
                    long j = latOuter ? lonOf[b] : ja;
                    if (std::isnan(v) || i < 0 || j < 0) {
                        continue;
                    }
                    size_t k = static_cast<size_t>(i) * nlon + j;
                    grid->everValid[k >> 6] |= uint64_t(1) << (k & 63);
                    grid->validCells++;
                    grid->implausible += v < kColdest || v > kWarmest;
                    if (!grid->fine) {
                        grid->field[k] = v;
                    }
                }
            }
            if (!grid->fine) {
                continue;
            }

            /* Fine grids: area-weighted sums of the cells in each pixel. */
            for (size_t r = 0; r < sums.size(); r++) {
                PixelSums &ps = sums[r];
                for (size_t a = 0; a < n; a++) {
                    if (latOuter) {
                        long i = latOf[o + a];
                        if (i < 0 || ps.rowOf[i] < 0) {
                            continue;
                        }
                        size_t line = static_cast<size_t>(ps.rowOf[i]) * kMapSize;
                        double wy = latWeight[i];
                        const float *row = band.data() + a * innerLen;
                        for (const auto &run : ps.runs) {
                            for (size_t j = run.first; j < run.second; j++) {
                                float v = row[grid->lon.sourceIndex[j]];
                                if (std::isnan(v)) {
                                    continue;
                                }
                                double w = wy * lonWidth[j];
                                size_t p = line + ps.colOf[j];
                                ps.sum[p] += w * v;
                                ps.weight[p] += w;
                            }
                        }
                    } else {
                        long j = lonOf[o + a];
                        if (j < 0 || ps.colOf[j] < 0) {
                            continue;
                        }
                        const float *row = band.data() + a * innerLen;
                        for (size_t b = 0; b < innerLen; b++) {
                            long i = latOf[b];
                            if (i < 0 || ps.rowOf[i] < 0 || std::isnan(row[b])) {
                                continue;
                            }
                            double w = latWeight[i] * lonWidth[j];
                            size_t p = static_cast<size_t>(ps.rowOf[i]) * kMapSize
                                + ps.colOf[j];
                            ps.sum[p] += w * row[b];
                            ps.weight[p] += w;
                        }
                    }
                }
            }
        }

        if (!grid->fine) {
            SampleInParallel(*grid, m, plans);
            continue;
        }
        for (size_t r = 0; r < plans->size(); r++) {
            RegionPlan &plan = (*plans)[r];
            std::vector<float> &out = plan.value[m];
            out.assign(pixels, std::nanf(""));
            const PixelSums &ps = sums[r];
            for (size_t p = 0; p < pixels; p++) {
                if (ps.weight[p] > 0) {
                    out[p] = static_cast<float>(ps.sum[p] / ps.weight[p]);
                }
            }
        }
    }
    grid->field.clear();
    grid->field.shrink_to_fit();

    const std::string &path = grid->files[0].path;
    std::string where = grid->files.size() == 1 ? path
        : path + " and " + std::to_string(grid->files.size() - 1) + " more";
    if (grid->validCells == 0) {
        *err = where + ": variable " + grid->variable + " has no value "
            "anywhere (every cell of every month is missing)";
        return false;
    }
    if (grid->implausible * 100 > grid->validCells) {
        char text[240];
        std::snprintf(text, sizeof text, "%.1f%% of the values lie outside "
                      "%g to %g degrees Celsius after conversion from the "
                      "units \"%s\" (%s); the units are likely wrong",
                      100.0 * grid->implausible / grid->validCells, kColdest,
                      kWarmest, grid->units.c_str(), grid->conversion.c_str());
        *err = where + ": variable " + grid->variable + ": " + text;
        return false;
    }
    return true;
}

} // namespace maps
