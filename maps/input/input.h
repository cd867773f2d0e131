/*
 * input.h --
 *
 *	The input stage of marlume-maps: the netCDF files it reads.  The
 *	temperature source, one file or a series of them, is opened and
 *	understood (variable, latitude and longitude axes, time axis and
 *	calendar months, depth level, packing and units) by OpenSources and
 *	then read band by band with ReadRawBand and UnpackValues; the
 *	relief grid becomes a land mask with ReadRelief, and the land mask
 *	installed with the program is read with ReadLandMaskFile (written
 *	by EncodeLandMask at build time).  Damaged files are
 *	refused with a message naming them.
 */

#ifndef MARLUME_MAPS_INPUT_H
#define MARLUME_MAPS_INPUT_H

#include "core/core.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace maps {

/* A text attribute worth passing on to the documentation. */
struct Attribute {
    std::string name;
    std::string value;
};

/*
 * Sea-ice flags: values at or below kIceFlag once unpacked (HadISST's
 * -1000) mark sea ice.  By default they become the freezing point of
 * sea water, kIceCelsius; --ice nodata makes them no data.  The relief
 * grid keeps its values as they are (None).
 */
constexpr double kIceFlag = -900;
constexpr double kIceCelsius = -1.8;
enum class IceFlags { None, Freeze, NoData };

/*
 * How raw values become physical ones: the missing-value markers, the
 * valid range and the packing attributes of a variable, then the
 * conversion to the wanted unit (Celsius = (v - base) * factor), and
 * what becomes of sea-ice flags.
 */
struct Unpacker {
    std::vector<float> missing;
    double validMin = -1e300, validMax = 1e300;
    double scale = 1, offset = 0;
    double base = 0, factor = 1;
    bool packed = false;
    IceFlags ice = IceFlags::None;
};

/*
 * One open netCDF variable on a latitude-longitude grid: the file, the
 * variable, its dimensions and the roles found for them, its axes and
 * how to unpack its values, and a descriptor of the file with its status
 * at open, to tell whether it changed while it was read.  The file is
 * closed when the object goes.
 */
struct GridVariable {
    std::string path;
    int nc = -1;
    int fd = -1;		/* the file as first opened, to watch it */
    struct stat opened {};	/* its status then */
    int var = -1;
    std::string name, longName, units;
    std::string standardName;
    std::vector<std::string> dimName;
    std::vector<size_t> dimLength;
    int latDim = -1, lonDim = -1, timeDim = -1, depthDim = -1;
    int expverDim = -1;		/* ERA5's final and preliminary data */
    size_t level = 0;		/* index along the depth axis */
    double levelMetres = 0;	/* its depth, metres below the surface */
    Unpacker unpack;
    Axis lat, lon;
    std::vector<Attribute> global;

    GridVariable() = default;
    GridVariable(GridVariable &&other) noexcept;
    GridVariable &operator=(GridVariable &&other) noexcept;
    GridVariable(const GridVariable &) = delete;
    GridVariable &operator=(const GridVariable &) = delete;
    ~GridVariable();
};

/* One step of the input: its file (index into SstSource::files) and time. */
struct Step {
    int file = 0;
    size_t index = 0;		/* along the file's time dimension */
    StepTime time;
};

/*
 * The temperature source, one or several files in time order, and what
 * was found about it: the steps averaged into each calendar month, the
 * years, the depth level, the grid and how its values become degrees
 * Celsius.  It holds what was read from the files' headers only; the
 * values are read by the fields stage.
 */
struct SstSource {
    std::vector<GridVariable> files;
    std::string variable, longName, units;
    std::string standardName;
    double levelMetres = 0;	/* depth of the level read, 0 without axis */
    std::string conversion;	/* how values became Celsius */
    std::string timeText;	/* how the months were found */
    std::string depthText;	/* the level read, or empty */
    std::vector<std::string> warnings;
    bool packed = false;
    int firstYear = kNoYear, lastYear = kNoYear;
    std::vector<Step> steps;	/* the steps averaged, time order */
    int monthSteps[kMonths] = {};	/* steps averaged per month */
    Axis lat, lon;
    std::vector<Attribute> global;	/* the first file's text attributes */
    bool fine = false;		/* cells finer than a pixel */
    IceFlags ice = IceFlags::Freeze;	/* what sea-ice flags become */
};

/* What the command line asks of the source. */
struct SourceOptions {
    std::string variable;
    int firstYear = kNoYear, lastYear = kNoYear;	/* --years */
    long level = -1;				/* --level */
    double depth = -1;				/* --depth, metres */
    bool hasDepth = false;
    IceFlags ice = IceFlags::Freeze;		/* --ice */
};

/* The land mask from a relief grid, one kind per cell. */
struct ReliefMask {
    std::string path;
    std::string variable;
    std::string units;
    Axis lat, lon;
    std::vector<uint8_t> land;	/* [lat][lon]: kSea, kLand, kLowLand */
    std::vector<Attribute> global;
    long lowLandCells = 0;	/* cells marked kLowLand */
};

/* netcdf.cc */
std::string AttributeValue(const std::vector<Attribute> &list,
	const char *name);
bool CheckSourceFile(const std::string &path, std::string *err);
bool ReadRawBand(const GridVariable &v, size_t step, size_t first, size_t count,
	std::vector<float> *values, std::string *err);
size_t UnpackValues(const Unpacker &u, float *values, size_t n);
bool ReadBand(const GridVariable &v, size_t step, size_t first, size_t count,
	std::vector<float> *values, std::string *err);

/* unchanged.cc */
bool CheckUnchanged(const GridVariable &g, std::string *err);
bool CheckSourcesUnchanged(const SstSource &source, std::string *err);

/* source.cc */
bool OpenSources(const std::vector<std::string> &paths,
	const SourceOptions &options, SstSource *source, std::string *err);
std::string SourceName(const SstSource &source);
bool IsSeries(const SstSource &source);

/* landmask_default.cc */
std::string EncodeLandMask(const ReliefMask &mask);
bool DecodeLandMask(const std::string &data, const std::string &path,
	ReliefMask *mask, std::string *err);
bool ReadLandMaskFile(const std::string &path, ReliefMask *mask,
	std::string *err);
std::string DefaultLandMaskPath();

/* progdir.cc, progdir_win.cc: the name under which the netCDF library
 * finds the file `path` (on Windows it takes names in the ANSI code
 * page, not UTF-8). */
std::string LibraryPath(const std::string &path);

/* relief.cc */
bool ReadRelief(const std::string &path, const std::string &variable,
	WorkerPool *pool, ReliefMask *mask, std::string *err);

} // namespace maps

#endif /* MARLUME_MAPS_INPUT_H */
