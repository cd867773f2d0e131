/*
 * maps_made.h --
 *
 *	Map sets made in memory for the tests that link the converter's
 *	libraries: the command line read by the program's own parser, the
 *	stages run by MakeMapSet as a run runs them, and every map rendered
 *	into palette indices with the palette the GIF files carry.  Nothing
 *	is written to disk, so that a test checks what a stage made without
 *	running the program.
 */

#ifndef MARLUME_MAPS_MADE_H
#define MARLUME_MAPS_MADE_H

#include "maps_fixtures.h"

#include "convert.h"

namespace mapstest {

/* A map set made in memory from a command line. */
struct Made {
    bool ok = false;
    std::string err;			/* why MakeMapSet failed */
    maps::Options opts;
    maps::MapSet set;
    std::vector<std::vector<Image>> maps; /* [region of the run][month] */
    std::vector<maps::MapStats> stats;	/* per region, summed */

    const Image &Map(const std::string &code, int month) const;
    std::string Metadata() const;
    std::string Dataset() const;
};

/*
 *----------------------------------------------------------------------
 *
 * Made::Map --
 *
 *	Finds the map of a region of the run and a month.
 *
 * Results:
 *	The map; an empty image, with a test failure, for a region the
 *	run did not make.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline const Image &
Made::Map(const std::string &code, int month) const
{
    for (size_t r = 0; r < set.plans.size(); r++) {
	if (code == set.plans[r].region->code) {
	    return maps[r][month];
	}
    }
    static const Image none;
    ADD_FAILURE() << "no map of region " << code;
    return none;
}

/*
 *----------------------------------------------------------------------
 *
 * Made::Metadata --
 *
 *	Writes the text of doc/metadata.met of the set, as a run would.
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline std::string
Made::Metadata() const
{
    return maps::SetMetadata(opts, set, stats, maps::SetDataset(opts, set));
}

/*
 *----------------------------------------------------------------------
 *
 * Made::Dataset --
 *
 *	Writes the text of doc/dataset.txt of the set, as a run would.
 *
 * Results:
 *	The text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline std::string
Made::Dataset() const
{
    return maps::DatasetText(maps::SetDataset(opts, set));
}

/*
 *----------------------------------------------------------------------
 *
 * PaletteImage --
 *
 *	Makes an image of palette indices with the palette of the GIF
 *	files.
 *
 * Results:
 *	The image.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

inline Image
PaletteImage(int width, int height, const std::vector<uint8_t> &pixels)
{
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < 256; i++) {
	image.palette[i] = maps::PaletteColour(i);
    }
    image.index = pixels;
    return image;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeMaps --
 *
 *	Makes a map set in memory from a command line: `args` read as
 *	marlume-maps reads them (the program's name before them, -q
 *	after it), the stages run by MakeMapSet, and every map rendered,
 *	the maps spread over the threads of the run.
 *
 * Results:
 *	The set, ok false with the message in err when MakeMapSet fails;
 *	a test failure for a bad command line.
 *
 * Side effects:
 *	Reads the files; nothing is written.
 *
 *----------------------------------------------------------------------
 */

inline Made
MakeMaps(const std::vector<std::string> &args)
{
    Made made;
    std::vector<std::string> words{"marlume-maps", "-q"};
    /* Without a relief grid the sets of the fixtures have no land mask,
     * not the one installed with the program (the tests of that run the
     * program itself). */
    bool relief = false;
    for (const std::string &a : args) {
	relief = relief || a == "-r" || a == "--relief" || a == "--no-land";
    }
    if (!relief) {
	words.push_back("--no-land");
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) {
	argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    bool stop;
    int status = maps::ParseOptions(static_cast<int>(words.size()), argv.data(),
	    &made.opts, &stop);
    if (stop) {
	ADD_FAILURE() << "bad command line, exit status " << status;
	made.err = "bad command line";
	return made;
    }
    made.ok = maps::MakeMapSet(made.opts, &made.set, &made.err);
    if (!made.ok) {
	return made;
    }
    size_t regions = made.set.plans.size();
    made.maps.assign(regions, std::vector<Image>(maps::kMonths));
    std::vector<maps::MapStats> stats(regions * maps::kMonths);
    maps::WorkerPool pool(made.opts.jobs);
    pool.Run(stats.size(), [&](size_t job) {
	std::vector<uint8_t> pixels;
	size_t r = job / maps::kMonths, m = job % maps::kMonths;
	stats[job] = maps::RenderMap(made.set.masks[r],
		made.set.fields.region[r].month[m], &pixels);
	made.maps[r][m] = PaletteImage(512, 512, pixels);
    });
    made.stats.assign(regions, maps::MapStats());
    for (size_t job = 0; job < stats.size(); job++) {
	maps::MapStats &sum = made.stats[job / maps::kMonths];
	sum.sea += stats[job].sea;
	sum.land += stats[job].land;
	sum.noData += stats[job].noData;
	sum.clamped += stats[job].clamped;
    }
    return made;
}

/*
 *----------------------------------------------------------------------
 *
 * MakeRegion --
 *
 *	Makes a map set of one region, na unless named, as MakeMaps
 *	does.
 *
 * Results:
 *	As MakeMaps.
 *
 * Side effects:
 *	As MakeMaps.
 *
 *----------------------------------------------------------------------
 */

inline Made
MakeRegion(std::vector<std::string> args, const std::string &region = "na")
{
    args.insert(args.begin(), {"--regions", region});
    return MakeMaps(args);
}

} // namespace mapstest

#endif /* MARLUME_MAPS_MADE_H */
