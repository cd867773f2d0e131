/*
 * values.cc --
 *
 *	Writing data/<code>/values.nc beside a region's maps: the
 *	temperatures the maps were drawn from (after the coastal fill) in
 *	hundredths of a degree, and each pixel's kind of surface, as CF-1.8
 *	netCDF-4 that ncdump, cdo, ncview, xarray and the viewer read.
 *	Every sea value is kept inside the colour class of its map pixel,
 *	so that the value and the colour never tell different stories.
 *	The file is made in memory (the netCDF library writes only to
 *	paths, the staging hands out descriptors) and written into the
 *	region's staged directory, so that it is committed with the maps.
 */

#include "output/output.h"

#include <netcdf.h>
#include <netcdf_mem.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace maps {

namespace {

/* The scale's row 0 and step in hundredths of a degree: -210 and 20. */
constexpr int kBaseHundredths = static_cast<int>(kScaleBase * 100 - 0.5);
constexpr int kStepHundredths = static_cast<int>(kScaleStep * 100 + 0.5);
static_assert(kBaseHundredths == -210 && kStepHundredths == 20,
	"the scale in hundredths");

/* The fill of sst, and its packing: hundredths of a degree Celsius. */
constexpr short kSstFill = -32768;
constexpr float kSstScale = 0.01f;

/*
 * The netCDF file made in memory, and the memory it ends in, released
 * when the object goes.
 */
struct MemoryFile {
    int nc = -1;
    NC_memio image{};
    ~MemoryFile() {
	if (nc >= 0) {
	    nc_abort(nc);
	}
	std::free(image.memory);
    }
};

/*
 *----------------------------------------------------------------------
 *
 * Check --
 *
 *	Turns a netCDF status into a message.
 *
 * Results:
 *	true for NC_NOERR; false with "<what>: <the library's message>"
 *	in *err otherwise.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Check(int status, const char *what, std::string *err)
{
    if (status == NC_NOERR) {
	return true;
    }
    *err = std::string(what) + ": " + nc_strerror(status);
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * PutText --
 *
 *	Puts a text attribute on a variable or, with NC_GLOBAL, on the
 *	file.
 *
 * Results:
 *	The netCDF status.
 *
 * Side effects:
 *	Defines the attribute.
 *
 *----------------------------------------------------------------------
 */

int
PutText(int nc, int var, const char *name, const char *text)
{
    return nc_put_att_text(nc, var, name, std::strlen(text), text);
}

/*
 *----------------------------------------------------------------------
 *
 * DefineFile --
 *
 *	Defines the dimensions, variables and attributes of a region's
 *	file: month, lat and lon with their coordinates, sst(month, lat,
 *	lon) as packed shorts in chunks of one month, surface(lat, lon) as
 *	flag bytes, both deflated with shuffle, and the global attributes.
 *
 * Results:
 *	true with the ids of the variables in vars[] (lat, lon, month,
 *	sst, surface); false with a message in *err.
 *
 * Side effects:
 *	Defines them in the open file nc, which is left in define mode.
 *
 *----------------------------------------------------------------------
 */

bool
DefineFile(int nc, const Region &region, const ValuesFacts &facts, int vars[5],
	std::string *err)
{
    int monthDim, latDim, lonDim;
    int status = nc_def_dim(nc, "month", kMonths, &monthDim);
    status = status ? status : nc_def_dim(nc, "lat", kMapSize, &latDim);
    status = status ? status : nc_def_dim(nc, "lon", kMapSize, &lonDim);
    if (!Check(status, "cannot define the dimensions", err)) {
	return false;
    }
    int &lat = vars[0], &lon = vars[1], &month = vars[2], &sst = vars[3],
	&surface = vars[4];
    int dims[3] = {monthDim, latDim, lonDim};
    status = nc_def_var(nc, "lat", NC_DOUBLE, 1, &latDim, &lat);
    status = status ? status
		    : nc_def_var(nc, "lon", NC_DOUBLE, 1, &lonDim, &lon);
    status = status ? status
		    : nc_def_var(nc, "month", NC_INT, 1, &monthDim, &month);
    status = status ? status : nc_def_var(nc, "sst", NC_SHORT, 3, dims, &sst);
    status = status ? status
		    : nc_def_var(nc, "surface", NC_BYTE, 2, dims + 1, &surface);
    if (!Check(status, "cannot define the variables", err)) {
	return false;
    }
    size_t chunk[3] = {1, kMapSize, kMapSize};
    status = nc_def_var_chunking(nc, sst, NC_CHUNKED, chunk);
    status = status ? status
		    : nc_def_var_deflate(nc, sst, 1, 1, kValuesDeflateLevel);
    status = status
	    ? status
	    : nc_def_var_deflate(nc, surface, 1, 1, kValuesDeflateLevel);
    status = status ? status : nc_def_var_fill(nc, sst, NC_FILL, &kSstFill);
    if (!Check(status, "cannot define the compression", err)) {
	return false;
    }

    std::string title = facts.title.empty()
	    ? std::string("Monthly sea-surface temperature, ") + region.name
	    : facts.title + ", " + region.name;
    const signed char flags[3] = {kSea, kLand, kLowLand};
    struct {
	int var;
	const char *name, *text;
    } texts[] = {
	{lat, "standard_name", "latitude"},
	{lat, "long_name", "latitude of the pixel centre"},
	{lat, "units", "degrees_north"},
	{lat, "axis", "Y"},
	{lon, "standard_name", "longitude"},
	{lon, "long_name", "longitude of the pixel centre"},
	{lon, "units", "degrees_east"},
	{lon, "axis", "X"},
	{month, "long_name", "month of the year"},
	{month, "units", "1"},
	{sst, "standard_name", "sea_surface_temperature"},
	{sst, "long_name", "monthly mean sea-surface temperature"},
	{sst, "units", "degree_Celsius"},
	{sst, "comment",
	    "The values the maps of the region were drawn from, after the "
	    "coastal gaps were filled, in hundredths of a degree; each lies "
	    "inside the colour class of its map pixel. Land and sea without "
	    "data hold the fill value."},
	{surface, "long_name", "kind of surface"},
	{surface, "flag_meanings", "sea land low_land"},
	{surface, "comment",
	    "low_land: land at or below sea level that does not join the "
	    "ocean"},
	{NC_GLOBAL, "Conventions", "CF-1.8"},
	{NC_GLOBAL, "title", title.c_str()},
	{NC_GLOBAL, "source", facts.source.c_str()},
	{NC_GLOBAL, "history", facts.history.c_str()},
    };
    for (const auto &t : texts) {
	if (!Check(PutText(nc, t.var, t.name, t.text),
		    "cannot define the attributes", err)) {
	    return false;
	}
    }
    status = nc_put_att_float(nc, sst, "scale_factor", NC_FLOAT, 1, &kSstScale);
    status = status
	    ? status
	    : nc_put_att_schar(nc, surface, "flag_values", NC_BYTE, 3, flags);
    return Check(status, "cannot define the attributes", err);
}

/*
 *----------------------------------------------------------------------
 *
 * PutData --
 *
 *	Writes the coordinates and the values of a region's file.
 *
 * Results:
 *	true; false with a message in *err.
 *
 * Side effects:
 *	Writes into the open file nc, in data mode.
 *
 *----------------------------------------------------------------------
 */

bool
PutData(int nc, const int vars[5], const Region &region, const int16_t *sst,
	const std::vector<uint8_t> &surface, std::string *err)
{
    std::vector<double> lat(kMapSize), lon(kMapSize);
    for (int i = 0; i < kMapSize; i++) {
	lat[i] = PixelLatitude(region, i);
	lon[i] = PixelLongitude(region, i);
    }
    int months[kMonths];
    for (int m = 0; m < kMonths; m++) {
	months[m] = m + 1;
    }
    int status = nc_put_var_double(nc, vars[0], lat.data());
    status = status ? status : nc_put_var_double(nc, vars[1], lon.data());
    status = status ? status : nc_put_var_int(nc, vars[2], months);
    status = status ? status : nc_put_var_short(nc, vars[3], sst);
    status = status
	    ? status
	    : nc_put_var_schar(nc, vars[4],
		      reinterpret_cast<const signed char *>(surface.data()));
    return Check(status, "cannot write the values", err);
}

/*
 *----------------------------------------------------------------------
 *
 * WriteBytes --
 *
 *	Writes n bytes to the file descriptor fd and closes it.
 *
 * Results:
 *	true; false with the system's message in *err.
 *
 * Side effects:
 *	Writes the file; closes fd in every case.
 *
 *----------------------------------------------------------------------
 */

bool
WriteBytes(int fd, const void *bytes, size_t n, std::string *err)
{
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < n) {
	ssize_t k = write(fd, p + done, n - done);
	if (k < 0 && errno == EINTR) {
	    continue;
	}
	if (k <= 0) {
	    *err = std::strerror(errno);
	    close(fd);
	    return false;
	}
	done += static_cast<size_t>(k);
    }
    if (close(fd) != 0) {
	*err = std::strerror(errno);
	return false;
    }
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ValueClass --
 *
 *	The hundredths of a degree a value in row `row` of the colour
 *	scale may take: those at least 0.01 degrees inside the row's
 *	class (round((T + 2.1) / 0.2) = row), so that no reading of the
 *	value, in whatever precision, puts it into the next row.  The end
 *	rows reach on to the limits of the file's values, -100 and 100
 *	degrees.
 *
 * Results:
 *	The least and the greatest hundredths in *loPtr and *hiPtr.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

void
ValueClass(int row, int *loPtr, int *hiPtr)
{
    int centre = kBaseHundredths + kStepHundredths * row;
    *loPtr = row == 0 ? -kValueLimit : centre - kStepHundredths / 2 + 1;
    *hiPtr = row == kScaleRows - 1 ? kValueLimit
				   : centre + kStepHundredths / 2 - 1;
}

/*
 *----------------------------------------------------------------------
 *
 * PackValue --
 *
 *	Packs the temperature of a sea pixel as sst holds it: hundredths
 *	of a degree, moved into the colour class of the map pixel
 *	(QuantiseRow of the same temperature) when rounding takes it to
 *	or over the class's edge.
 *
 * Results:
 *	The hundredths.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int16_t
PackValue(float celsius)
{
    int lo, hi;
    ValueClass(QuantiseRow(celsius, nullptr), &lo, &hi);
    double h = static_cast<double>(celsius) * 100;
    h = std::min<double>(hi, std::max<double>(lo, h));
    /* Rounded half away from zero without a call, h being in range. */
    return static_cast<int16_t>(h + (h < 0 ? -0.5 : 0.5));
}

/*
 *----------------------------------------------------------------------
 *
 * PackValues --
 *
 *	Packs a monthly field of a region as sst holds it: the sea
 *	pixels with a value as PackValue packs them, the others (land,
 *	low land and sea without a value) the fill.  The scale row of each
 *	sea pixel is taken from the map's `pixels` as RenderMap made them
 *	from the same field, instead of quantised again.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Fills out[0 .. kMapPixels - 1].
 *
 *----------------------------------------------------------------------
 */

void
PackValues(const LandMask &land, const std::vector<float> &values,
	const uint8_t *pixels, int16_t *out)
{
    int lo[kScaleRows], hi[kScaleRows];
    for (int row = 0; row < kScaleRows; row++) {
	ValueClass(row, &lo[row], &hi[row]);
    }
    for (size_t p = 0; p < kMapPixels; p++) {
	if (land[p] != kSea || pixels[p] >= kScaleRows) {
	    out[p] = kSstFill;
	    continue;
	}
	/* As PackValue, the row being the map pixel's. */
	double h = static_cast<double>(values[p]) * 100;
	h = std::min<double>(hi[pixels[p]], std::max<double>(lo[pixels[p]], h));
	out[p] = static_cast<int16_t>(h + (h < 0 ? -0.5 : 0.5));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesFactsOf --
 *
 *	Works out the global attributes of the values files: the data
 *	set's title, the source's files and variable, and a history line
 *	for this run before the source's own history.  The line has no
 *	time stamp, so that runs on the same sources make the same files,
 *	as they make the same maps and documentation.
 *
 * Results:
 *	The facts.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

ValuesFacts
ValuesFactsOf(const SstSource &source, const DatasetFacts &dataset,
	int fillReach)
{
    ValuesFacts facts;
    facts.title = dataset.title;
    std::string files;
    for (const GridVariable &f : source.files) {
	files += (files.empty() ? "" : ", ") + f.path;
    }
    facts.source = "marlume-maps from " + source.variable + " in " + files;
    facts.history = "marlume-maps " MARLUME_VERSION ": monthly means of "
	    + source.variable + " at the map pixels, coastal gaps filled up to "
	    + std::to_string(fillReach) + " source cells, from " + files;
    std::string before = AttributeValue(source.global, "history");
    if (!before.empty()) {
	facts.history += "\n" + before;
    }
    return facts;
}

/*
 *----------------------------------------------------------------------
 *
 * WriteRegionValues --
 *
 *	Makes one region's values.nc in memory from its twelve months
 *	packed by PackValues (`sst`, kMonths maps of kMapPixels) and its
 *	land mask, and writes it into its staged file.  The netCDF library
 *	is not thread-safe: no other thread may use it meanwhile.
 *
 * Results:
 *	true; false with a message naming the file in *err.
 *
 * Side effects:
 *	Writes the file.  Throws std::bad_alloc when memory runs out.
 *
 *----------------------------------------------------------------------
 */

bool
WriteRegionValues(const Region &region, const LandMask &land,
	const int16_t *sst, const ValuesFacts &facts, Staging *staging,
	std::string *err)
{
    std::string rel = std::string("data/") + region.code + "/values.nc";
    MemoryFile file;
    std::string why;
    int vars[5];
    bool ok = Check(nc_create_mem(rel.c_str(), NC_NETCDF4, 4 << 20, &file.nc),
		      "cannot create", &why)
	    && DefineFile(file.nc, region, facts, vars, &why)
	    && Check(nc_enddef(file.nc), "cannot define", &why)
	    && PutData(file.nc, vars, region, sst, land, &why);
    if (ok) {
	int status = nc_close_memio(file.nc, &file.image);
	file.nc = -1;
	ok = Check(status, "cannot finish", &why);
    }
    if (!ok) {
	*err = staging->Path(rel) + ": " + why;
	return false;
    }
    int fd = staging->Open(rel, err);
    if (fd < 0) {
	return false;
    }
    if (!WriteBytes(fd, file.image.memory, file.image.size, &why)) {
	*err = staging->Path(rel) + ": cannot write: " + why;
	return false;
    }
    return true;
}

} // namespace maps
