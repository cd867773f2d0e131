/*
 * core.h --
 *
 *	The core of marlume-maps, which every stage uses: the shared tables
 *	(tables.h), the palette and the quantisation of a temperature to a
 *	scale row (scale.cc), the kinds of land, the nearest pixel of a
 *	position (geometry.cc), coordinate axes (axis.cc), calendars and
 *	time coordinates (time.cc) and the worker pool of a run (pool.h).
 *	Knows nothing of netCDF or of files.
 */

#ifndef MARLUME_MAPS_CORE_H
#define MARLUME_MAPS_CORE_H

#include "core/pool.h"
#include "core/tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maps {

/*
 * Palette indices of the maps and the legend.  Indices 0 to 191 are the
 * rows of the colour scale; the rest are the land colours, the no-data
 * colour and the two colours the legend draws with.
 */
enum : uint8_t {
    kLandIndex = 192,		/* kLandColour */
    kLowLandIndex = 193,	/* kLowLandColour, land below sea level */
    kNoDataIndex = 194,		/* kNoDataColour, sea without a value */
    kWhiteIndex = 195,
    kBlackIndex = 196,
};

/* scale.cc */
Rgb PaletteColour(int index);

/*
 *----------------------------------------------------------------------
 *
 * RoundHalfAway --
 *
 *	Rounds to the nearest whole number, halves away from zero, as
 *	round() does, without the library call: a value of 2^52 or more
 *	is whole already, and below that the fraction left by truncation
 *	is exact.
 *
 * Results:
 *	round(x); NaN and infinities as they are.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline double
RoundHalfAway(double x)
{
    if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) {
	return x;
    }
    double whole = static_cast<double>(static_cast<long long>(x));
    double fraction = x - whole;
    whole = fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
    return std::copysign(whole, x); /* -0.3 to -0, as round() */
}

/*
 *----------------------------------------------------------------------
 *
 * QuantiseRow --
 *
 *	The scale row of a temperature: round((T + 2.1) / 0.2), clamped to
 *	the scale.
 *
 * Results:
 *	The row, 0 to 191.  *clampedPtr, when not NULL, is set when the
 *	temperature lies more than half a step outside the scale, that is
 *	when the row does not represent it within 0.1 degrees.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline int
QuantiseRow(double celsius, bool *clampedPtr)
{
    double row = RoundHalfAway((celsius - kScaleBase) / kScaleStep);
    bool clamped = false;
    int result;
    if (!(row >= 0)) { /* also catches NaN */
	result = 0;
	clamped = row < 0;
    } else if (row > kScaleRows - 1) {
	result = kScaleRows - 1;
	clamped = true;
    } else {
	result = static_cast<int>(row);
    }
    if (clampedPtr) {
	*clampedPtr = clamped;
    }
    return result;
}

/* What a relief cell or a map pixel is. */
enum : uint8_t {
    kSea = 0,			/* at or below 0 and joined to the ocean */
    kLand = 1,			/* above 0 */
    kLowLand = 2,		/* at or below 0, cut off from the ocean */
};

/* geometry.cc */
long PixelRowOf(const Region &r, double lat);
long PixelColumnOf(const Region &r, double lon);

/*
 * A coordinate axis in ascending order.  For longitudes the values lie
 * in [0, 360) and `joined[i]` tells whether the stretch from value i to
 * the next one (the last to the first across 360 included) is inside
 * the grid rather than a gap between separate pieces of it.
 */
struct Axis {
    std::string name;
    std::vector<double> value;
    std::vector<int> sourceIndex;	/* index along the file's dimension */
    std::vector<char> joined;		/* longitudes only */
    double spacing = 0;			/* median step */
    bool isLongitude = false;
};

/*
 * Where a position falls on an axis: the two neighbouring values and the
 * weight of the second.  `covered` is false outside the grid.
 */
struct AxisHit {
    int lo = 0, hi = 0;
    double w = 0;
    bool covered = false;
};

/* axis.cc */
bool MakeAxis(std::vector<double> raw, bool isLongitude, Axis *axis,
	std::string *err);
AxisHit LocateOnAxis(const Axis &axis, double position);
int NearestOnAxis(const Axis &axis, double position);
std::vector<long> AxisPositions(const Axis &axis, size_t fileLength);
double NormaliseLongitude(double lon);

/* The calendars of the CF calendar attribute. */
enum class Calendar {
    Standard,
    ProlepticGregorian,
    Julian,
    NoLeap,
    AllLeap,
    Day360,
};

/* The year of a step whose time gives none (months of the year). */
constexpr int kNoYear = -999999;

/* Time units: "<unit> since <date>", or months of the year alone. */
struct TimeUnits {
    enum Kind { Span, Months, Years, MonthOfYear } kind = Span;
    double seconds = 86400;	/* length of the unit, Span only */
    long year = 0;
    int month = 1, day = 1;
    double seconds0 = 0;	/* time of day of the reference */
};

/* When a step lies: a key that orders steps, its year and month (0-11). */
struct StepTime {
    double key = 0;
    int year = kNoYear;
    int month = 0;
};

/* time.cc */
extern const char *const kMonthNames[kMonths];
bool ParseCalendar(const std::string &text, Calendar *calendar);
bool ParseTimeUnits(const std::string &text, TimeUnits *units,
	std::string *err);
int MonthLength(Calendar calendar, long y, int m);
long DayNumber(Calendar calendar, long y, int m, int d);
void CalendarDate(Calendar calendar, long day, long *y, int *m, int *d);
bool DecodeTime(const TimeUnits &units, Calendar calendar, double value,
	StepTime *out);
bool DecodeBounds(const TimeUnits &units, Calendar calendar, double value,
	double lo, double hi, bool climatology, StepTime *out);
std::string SpacingText(double days);

} // namespace maps

#endif /* MARLUME_MAPS_CORE_H */
