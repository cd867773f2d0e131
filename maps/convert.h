/*
 * convert.h --
 *
 *	A run of marlume-maps as one pipeline over the stages' libraries:
 *	the sources read, the monthly fields made, the land masks
 *	(ReadMapSet), then the maps made and written one by one, their
 *	fields sampled and filled, the documentation written and the set
 *	committed (Convert), or the whole set made in memory for the tests
 *	(MakeMapSet); and the completion of an update that a killed run began
 *	(Recover, --recover).  ReadMapSet, MakeMapSet and the documentation
 *	builders make nothing on disk, so that the tests can run them on
 *	their own.
 */

#ifndef MARLUME_MAPS_CONVERT_H
#define MARLUME_MAPS_CONVERT_H

#include "fields/fields.h"
#include "input/input.h"
#include "options.h"
#include "output/output.h"

#include <string>
#include <vector>

namespace maps {

/* A map set made in memory: what each stage produced, in its order. */
struct MapSet {
    SstSource source;
    ReliefMask relief;
    bool haveRelief = false;
    std::vector<RegionPlan> plans;	/* one a region, in --regions order */
    MonthlyFields fields;		/* whole and filled once FillGaps ran */
    std::vector<LandMask> masks;
    int fillPixels = 0;			/* --fill in pixels */
    long filled = 0;			/* pixels filled, all maps */
    double readSeconds = 0;		/* sources to masks */
    double fillSeconds = 0;
};

bool ReadMapSet(const Options &opts, WorkerPool *pool, MapSet *set,
	std::string *err);
bool MakeMapSet(const Options &opts, MapSet *set, std::string *err);
DatasetFacts SetDataset(const Options &opts, const MapSet &set);
std::string SetMetadata(const Options &opts, const MapSet &set,
	const std::vector<MapStats> &stats, const DatasetFacts &dataset);
int Convert(const Options &opts);
int Recover(const Options &opts);

} // namespace maps

#endif /* MARLUME_MAPS_CONVERT_H */
