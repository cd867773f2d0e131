/*
 * coverage.cc --
 *
 *	Whether the source holds values where the maps are asked for.  A
 *	source with values only outside the chosen regions would make maps
 *	without a single temperature; without a relief grid the land mask
 *	comes from the values, so such a region would come out as all land
 *	and look like a finished map.
 */

#include "fields/fields.h"

#include <cmath>

namespace maps {

namespace {

/*
 *----------------------------------------------------------------------
 *
 * HasValue --
 *
 *	Tells whether a region's maps have a value in some pixel of some
 *	month: its fields' values for a fine grid, those sampled from the
 *	cell fields for a coarse one (SampledValue).
 *
 * Results:
 *	true when they do.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
HasValue(const SstSource &source, const RegionPlan &plan, const RegionFields &f,
	const MonthlyFields &fields)
{
    if (!source.fine) {
	return SampledValue(fields, plan);
    }
    for (int m = 0; m < kMonths; m++) {
	for (float v : f.month[m]) {
	    if (!std::isnan(v)) {
		return true;
	    }
	}
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * CheckRegionValues --
 *
 *	Refuses a source without a single value in any region the run
 *	makes, and warns of each region the grid covers but where the
 *	source holds no value, when there is no relief grid (the region
 *	would be all land for that reason alone).  Runs on the fields as
 *	AccumulateMonths made them, before the gaps are filled.
 *
 * Results:
 *	true when some region has a value; false with "<source>: ...
 *	holds no values in ..." in *err.
 *
 * Side effects:
 *	Appends the warnings to *warnings.
 *
 *----------------------------------------------------------------------
 */

bool
CheckRegionValues(const SstSource &source, const std::vector<RegionPlan> &plans,
	const MonthlyFields &fields, bool haveRelief,
	std::vector<std::string> *warnings, std::string *err)
{
    std::string codes;
    std::vector<std::string> empty;
    bool any = false;
    for (size_t r = 0; r < plans.size(); r++) {
	const Region &region = *plans[r].region;
	codes += (codes.empty() ? "" : ", ") + std::string(region.code);
	if (HasValue(source, plans[r], fields.region[r], fields)) {
	    any = true;
	    continue;
	}
	if (!haveRelief && plans[r].covered > 0) {
	    empty.push_back(std::string("region ") + region.code + " ("
		    + region.name
		    + ") is all land only because the source holds no "
		      "values there");
	}
    }
    if (!any) {
	*err = SourceName(source) + ": variable " + source.variable
		+ " holds no values in "
		+ (plans.size() == kRegionCount ? "any of the nine regions ("
						: "the regions asked for (")
		+ codes + ")";
	return false;
    }
    warnings->insert(warnings->end(), empty.begin(), empty.end());
    return true;
}

} // namespace maps
