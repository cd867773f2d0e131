/*
 * partial.h --
 *
 *	Shards of a run: `marlume-maps --partial FILE ... SOURCE...` reads
 *	its sources as a run does but writes, instead of a map set, each
 *	month's sums over its steps (per pixel of every region, or per cell
 *	of a grid coarser than a pixel), which cells ever had a value, and
 *	what the documentation needs, into FILE (netCDF-4, written under a
 *	temporary name and renamed into place).  A run given partials adds
 *	their sums and makes the set from them through the same stages as
 *	a one-machine run, so that its maps are the same byte for byte.
 */

#ifndef MARLUME_MAPS_PARTIAL_H
#define MARLUME_MAPS_PARTIAL_H

#include "convert.h"

#include <string>
#include <vector>

namespace maps {

/* The global attribute that marks a partial, and its format's version. */
constexpr const char *kPartialMark = "marlume_maps_partial";
constexpr int kPartialFormat = 1;

bool IsPartial(const std::string &path);
bool ResolvePartials(Options *opts, std::string *err);
int WritePartial(const Options &opts, const std::vector<std::string> &words);
bool MergePartials(const Options &opts, WorkerPool *pool, MapSet *set,
	std::string *err);

} // namespace maps

#endif /* MARLUME_MAPS_PARTIAL_H */
