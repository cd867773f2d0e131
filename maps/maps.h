/*
 * maps.h --
 *
 *	Shared declarations of marlume-maps, the converter that turns a
 *	monthly sea-surface temperature climatology in netCDF into the
 *	viewer's map set: the region table, the colour scale, the source
 *	grid and the functions that read, sample, encode and document it.
 */

#ifndef MARLUME_MAPS_H
#define MARLUME_MAPS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace maps {

/*
 * The viewer's script (scripts/marlume.tcl) holds the same geometry,
 * regions, colour scale and land colours; tests/maps/tables_test.cc
 * fails when the two disagree, so change both together.
 */

/*
 * Geometry of every map: 512 by 512 pixels, each 0.1757812 degrees in
 * latitude and longitude.  The pixel size is used as written, not as
 * 0.17578125, because the viewer turns pixels into positions with that
 * literal and the maps must agree with its readout.
 */
constexpr int kMapSize = 512;
constexpr double kPixelSize = 0.1757812;
constexpr int kMonths = 12;
constexpr int kScaleRows = 192;

/* One ocean region: code, name and the position of its top-left pixel. */
struct Region {
    const char *code;
    const char *name;
    double originLat;
    double originLon;
};

/* The nine regions in the viewer's order. */
inline constexpr Region kRegions[] = {
    {"na",  "North Atlantic Ocean",         72.509765625, 261.826171875},
    {"nae", "Eastern North Atlantic Ocean", 72.509765625, 313.505859375},
    {"sa",  "South Atlantic Ocean",         23.291015625, 290.654296875},
    {"ag",  "Agulhas Region",               23.291015625, 335.654296875},
    {"io",  "Indian Ocean",                 30.322265625,  31.904296875},
    {"nep", "Northeast Pacific Ocean",      68.994140625, 171.474609375},
    {"nwp", "Northwest Pacific Ocean",      68.994140625, 115.224609375},
    {"sep", "Southeast Pacific Ocean",      23.291015625, 201.005859375},
    {"swp", "Southwest Pacific Ocean",      23.291015625, 111.005859375},
};
constexpr int kRegionCount = sizeof(kRegions) / sizeof(kRegions[0]);

/* Month parts of the map file names, January first. */
inline constexpr const char *kMonthCodes[kMonths] = {
    "jan", "feb", "mar", "apr", "may", "jun",
    "jul", "aug", "sep", "oct", "nov", "dec",
};

/*
 * Palette indices.  Indices 0 to 191 are the rows of the colour scale;
 * the rest are the land colours, the no-data colour and the two colours
 * the legend draws with.
 */
enum : uint8_t {
    kLandIndex = 192,     /* 0x40 0x60 0x00 */
    kLowLandIndex = 193,  /* 0x80 0xA0 0x00, low land */
    kNoDataIndex = 194,   /* sea without a value */
    kWhiteIndex = 195,
    kBlackIndex = 196,
};

struct Rgb {
    uint8_t r, g, b;
};

/* scale.cc */
Rgb ScaleColour(int row);
Rgb PaletteColour(int index);
double RowTemperature(int row);
int QuantiseRow(double celsius, bool *clampedPtr);

/*
 * A coordinate axis in ascending order.  For longitudes the values lie
 * in [0, 360) and `joined[i]` tells whether the stretch from value i to
 * the next one (the last to the first across 360 included) is inside
 * the grid rather than a gap between separate pieces of it.
 */
struct Axis {
    std::string name;
    std::vector<double> value;
    std::vector<int> sourceIndex;  /* index along the file's dimension */
    std::vector<char> joined;      /* longitudes only */
    double spacing = 0;            /* median step */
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

/* Text attributes worth passing on to the documentation. */
struct Attribute {
    std::string name;
    std::string value;
};
std::string AttributeValue(const std::vector<Attribute> &list,
                           const char *name); /* metadata.cc */

/* time.cc */
enum class Calendar {
    Standard,
    ProlepticGregorian,
    Julian,
    NoLeap,
    AllLeap,
    Day360,
};
constexpr int kNoYear = -999999;
extern const char *const kMonthNames[kMonths];

/* Time units: "<unit> since <date>", or months of the year alone. */
struct TimeUnits {
    enum Kind { Span, Months, Years, MonthOfYear } kind = Span;
    double seconds = 86400;        /* length of the unit, Span only */
    long year = 0;
    int month = 1, day = 1;
    double seconds0 = 0;           /* time of day of the reference */
};

/* When a step lies: a key that orders steps, its year and month (0-11). */
struct StepTime {
    double key = 0;
    int year = kNoYear;
    int month = 0;
};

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

/*
 * How raw values become physical ones: the missing-value markers, the
 * valid range and the packing attributes of a variable, then the
 * conversion to the wanted unit (Celsius = (v - base) * factor).
 */
struct Unpacker {
    std::vector<float> missing;
    double validMin = -1e300, validMax = 1e300;
    double scale = 1, offset = 0;
    double base = 0, factor = 1;
    bool packed = false;
};

/*
 * One open netCDF variable on a latitude-longitude grid: the file, the
 * variable, its dimensions and the roles found for them, its axes and
 * how to unpack its values.  The file is closed when the object goes.
 */
struct GridVariable {
    std::string path;
    int nc = -1;
    int var = -1;
    std::string name, longName, units;
    std::vector<std::string> dimName;
    std::vector<size_t> dimLength;
    int latDim = -1, lonDim = -1, timeDim = -1, depthDim = -1;
    size_t level = 0;                /* index along the depth axis */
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

/* One step of the input: its file (index into SstGrid::files) and time. */
struct Step {
    int file = 0;
    size_t index = 0;                /* along the file's time dimension */
    StepTime time;
};

/*
 * The temperature source, one or several files in time order, and what
 * was found about it: the steps averaged into each calendar month, the
 * years, the depth level, the grid.  Values are read band by band with
 * ReadBand; `everValid` records which cells had a value in some month.
 */
struct SstGrid {
    std::vector<GridVariable> files;
    std::string variable, longName, units;
    std::string conversion;          /* how values became Celsius */
    std::string timeText;            /* how the months were found */
    std::string depthText;           /* the level read, or empty */
    std::vector<std::string> warnings;
    bool packed = false;
    int firstYear = kNoYear, lastYear = kNoYear;
    std::vector<Step> steps;         /* the steps averaged, time order */
    int monthSteps[kMonths] = {};    /* steps averaged per month */
    Axis lat, lon;
    std::vector<Attribute> global;   /* the first file's text attributes */
    std::vector<uint64_t> everValid; /* bits [lat][lon] */
    long validCells = 0;             /* cell-months with a value */
    long implausible = 0;            /* of them outside -5 to 45 Celsius */
    bool fine = false;               /* cells finer than a pixel */
    std::vector<float> field;        /* coarse grids: the month being made */

    bool EverValid(size_t i, size_t j) const {
        size_t k = i * lon.value.size() + j;
        return (everValid[k >> 6] >> (k & 63)) & 1;
    }
};

/* What the command line asks of the source. */
struct SourceOptions {
    std::string variable;
    int firstYear = kNoYear, lastYear = kNoYear;   /* --years */
    long level = -1;                               /* --level */
    double depth = -1;                             /* --depth, metres */
    bool hasDepth = false;
};

/* Kinds of relief cell in a land mask. */
enum : uint8_t {
    kSea = 0,          /* at or below 0 and joined to the ocean */
    kLand = 1,         /* above 0 */
    kLowLand = 2,      /* low land: at or below 0, cut off from the ocean */
};

/* The land mask from a relief grid, one kind per cell. */
struct ReliefMask {
    std::string path;
    std::string variable;
    std::string units;
    Axis lat, lon;
    std::vector<uint8_t> land;       /* [lat][lon]: kSea, kLand, ... */
    std::vector<Attribute> global;
    long lowLandCells = 0;           /* cells marked kLowLand */
};

/* source.cc */
bool OpenSources(const std::vector<std::string> &paths,
                 const SourceOptions &options, SstGrid *grid, std::string *err);
bool ReadRawBand(const GridVariable &v, size_t step, size_t first, size_t count,
                 std::vector<float> *values, std::string *err);
void UnpackValues(const Unpacker &u, float *values, size_t n);
bool ReadBand(const GridVariable &v, size_t step, size_t first, size_t count,
              std::vector<float> *values, std::string *err);
bool ReadRelief(const std::string &path, const std::string &variable,
                ReliefMask *mask, std::string *err);
bool CheckSourceFile(const std::string &path, std::string *err);

/* landmask.cc */
long MarkLowLand(ReliefMask *mask, const SstGrid &grid);

/*
 * The per-region plan and product: for each map row the latitude hit,
 * for each column the longitude hit, the land mask of every pixel and
 * the twelve monthly temperature fields in pixel space.
 */
struct RegionPlan {
    const Region *region = nullptr;
    std::vector<AxisHit> row, column;
    std::vector<uint8_t> land;       /* [y][x]: kSea, kLand, kLowLand */
    long covered = 0;                /* pixels inside the grid */
    std::vector<float> value[kMonths];   /* [y][x] Celsius, NaN: none */
};

/* Pixel counts of one map. */
struct MapStats {
    long sea = 0, land = 0, noData = 0, clamped = 0;
};

/* sample.cc */
double PixelLatitude(const Region &r, int y);
double PixelLongitude(const Region &r, int x);
void LocateRegion(const Region &r, const SstGrid &grid, RegionPlan *plan);
void MaskRegion(const SstGrid &grid, const ReliefMask *relief,
                RegionPlan *plan);
bool SamplePixel(const SstGrid &grid, const AxisHit &row, const AxisHit &column,
                 double *celsius);
void SampleRows(const SstGrid &grid, int month, int first, int last,
                RegionPlan *plan);
MapStats RenderMap(const RegionPlan &plan, int month,
                   std::vector<uint8_t> *pixels);

/* fill.cc */
long FillCoastalGaps(RegionPlan *plan, int month, int reach);

/* accumulate.cc */
bool BuildMonths(SstGrid *grid, std::vector<RegionPlan> *plans, int jobs,
                 bool progress, std::string *err);

/* gifwrite.cc */
bool WriteGif(int fd, int width, int height, const uint8_t *pixels,
              std::string *err);

/* legend.cc */
void RenderLegend(int *width, int *height, std::vector<uint8_t> *pixels);

/* dataset.cc */

/*
 * What doc/dataset.txt says about the data set: its title and publisher
 * in the source's own words (or as given on the command line) and the
 * years its maps average.  Any field may be unknown (empty, or
 * haveYears false).
 */
struct DatasetFacts {
    std::string title;
    std::string publisher;
    std::string publisherSource;   /* where the publisher came from */
    bool titleGiven = false;       /* title from --title */
    bool haveYears = false;
    int firstYear = 0, lastYear = 0;
};
std::string PublisherOf(const std::vector<Attribute> &global,
                        std::string *source);
DatasetFacts DatasetFromAttributes(const std::vector<Attribute> &global);
std::string DatasetText(const DatasetFacts &facts);

/* metadata.cc */
struct RunFacts {
    const SstGrid *grid;
    const ReliefMask *relief;
    std::vector<const Region *> regions;
    std::vector<MapStats> regionStats;   /* summed over the months */
    std::vector<std::string> notes;
    int fillReach;                       /* in source cells */
    int fillPixels;                      /* the same in pixels */
    long filledCells;                    /* pixels filled, all maps */
    const DatasetFacts *dataset;
};
std::string MetadataText(const RunFacts &facts);

/*
 * Exit statuses of marlume-maps.  A run ended by one of the signals it
 * catches (SIGHUP, SIGINT, SIGPIPE, SIGTERM) ends by that signal once it
 * has cleaned up, which the shell reports as 128 plus its number.
 */
enum ExitStatus {
    kExitOk = 0,          /* the set was made */
    kExitFailure = 1,     /* the run failed; the output is as it was */
    kExitUsage = 2,       /* the command line is wrong */
    kExitBusy = 3,        /* another run is writing into the output */
    kExitSignal = 128,    /* plus the signal's number */
};

/* outdir.cc */

/*
 * The output directory of a run: checked, created with its parents when
 * missing, and locked against other runs (flock on .marlume-maps.lock in
 * it, held until the object is destroyed, which removes the file).
 * Destroying the object before Keep removes the directories it created.
 */
class OutputDir {
public:
    explicit OutputDir(std::string path);
    ~OutputDir();
    OutputDir(const OutputDir &) = delete;
    OutputDir &operator=(const OutputDir &) = delete;

    bool Check(bool *exists, std::string *err) const;
    bool Create(std::string *err);
    int Lock(std::string *err);
    void Keep() { keep_ = true; }
    const char *LockPath() const { return lockPath_.c_str(); }

private:
    std::string path_;
    std::string lockPath_;
    std::vector<std::string> created_;
    int lockFd_ = -1;
    bool keep_ = false;
};

/* staging.cc */

/*
 * Output staged in versions.  Each unit of the set, a region's directory
 * data/<code> or doc, is written into a new hidden directory beside it
 * (data/.<code>.<stamp>, .doc.<stamp>), and the unit's own name is a
 * symbolic link to its current version.  Commit points each link at its
 * new version with one rename(2), so that a reader, or a run killed at
 * any moment, sees each unit wholly old or wholly new; old versions are
 * removed after.  A unit that is still a plain directory from an older
 * run is swapped for the link in one step (renameat2 RENAME_EXCHANGE).
 * Destroying the object before Commit removes the new versions and the
 * directories it created, so that a failed run changes nothing.
 */
class Staging {
public:
    explicit Staging(std::string top);
    ~Staging();
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    bool Begin(const std::vector<std::string> &units, std::string *err);
    int Open(const std::string &relPath, std::string *err);
    bool Commit(std::string *err);
    std::string Path(const std::string &relPath) const;
    const std::vector<std::string> &Warnings() const { return warnings_; }

private:
    enum Was { kAbsent, kLink, kPlainDir };
    struct Unit {
        std::string name;      /* "data/na", "doc" */
        std::string dir;       /* the directory holding it */
        std::string base;      /* "na", "doc" */
        std::string version;   /* ".na.<stamp>", in dir */
        std::string aside;     /* ".na.<stamp>.link", in dir */
        Was was = kAbsent;
        std::string oldTarget; /* the link's target, for kLink */
        bool made = false;     /* version directory created */
        bool switched = false;
    };
    bool Inspect(Unit *unit, std::string *err) const;
    bool Switch(Unit *unit, std::string *err);
    void Unswitch(Unit *unit);
    void Abort();

    std::string top_;
    std::string stamp_;
    std::vector<std::string> createdDirs_;
    std::vector<Unit> units_;
    std::vector<std::string> warnings_;
    bool committed_ = false;
};

void RemoveLeftovers(const std::string &top,
                     std::vector<std::string> *warnings);
void TestPoint(const std::string &name);

} // namespace maps

#endif /* MARLUME_MAPS_H */
