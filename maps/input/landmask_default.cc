/*
 * landmask_default.cc --
 *
 *	The land mask that marlume-maps uses when no relief grid is given:
 *	a global grid of land and sea (built from the ETOPO5 relief at 5
 *	arc-minutes by tools/mklandmask and installed with the program),
 *	stored compactly as runs.  The file is one header line
 *	"marlume-landmask 1 NLAT NLON LAT0 DLAT LON0 DLON" and then, row by
 *	row from latitude LAT0, the lengths of the runs of sea and land
 *	cells alternately (sea first, a run may be empty) as unsigned LEB128
 *	numbers, each row's runs adding up to NLON.
 */

#include "input/internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace maps {

namespace {

/* The largest mask file read: far above the 0.5 MB of the one installed. */
constexpr off_t kMaxMaskBytes = 64 * 1024 * 1024;

/* The file's name, beside the program or in its share directory. */
constexpr const char *kMaskName = "marlume-landmask.bin";

/*
 *----------------------------------------------------------------------
 *
 * PutRun --
 *
 *	Appends a run length as an unsigned LEB128 number.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Appends to *out.
 *
 *----------------------------------------------------------------------
 */

void
PutRun(std::string *out, size_t n)
{
    do {
	unsigned char byte = n & 0x7F;
	n >>= 7;
	*out += static_cast<char>(n ? byte | 0x80 : byte);
    } while (n);
}

/*
 *----------------------------------------------------------------------
 *
 * GetRun --
 *
 *	Reads a run length at *at.
 *
 * Results:
 *	true with the length in *n and *at past it; false at the end of
 *	the data or for a number of more than 32 bits.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
GetRun(const std::string &data, size_t *at, size_t *n)
{
    *n = 0;
    for (int shift = 0; shift < 35; shift += 7) {
	if (*at >= data.size()) {
	    return false;
	}
	unsigned char byte = static_cast<unsigned char>(data[(*at)++]);
	*n |= static_cast<size_t>(byte & 0x7F) << shift;
	if (!(byte & 0x80)) {
	    return true;
	}
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * EncodeLandMask --
 *
 *	Writes a land mask in the compact form (see the file's header):
 *	low land counts as land.  The axes must be regular, as a relief
 *	grid's are.
 *
 * Results:
 *	The bytes of the file.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
EncodeLandMask(const ReliefMask &mask)
{
    size_t nlat = mask.lat.value.size(), nlon = mask.lon.value.size();
    double dlat = nlat > 1 ? (mask.lat.value[nlat - 1] - mask.lat.value[0])
		    / static_cast<double>(nlat - 1)
			   : 1;
    double dlon = nlon > 1 ? (mask.lon.value[nlon - 1] - mask.lon.value[0])
		    / static_cast<double>(nlon - 1)
			   : 1;
    char header[200];
    std::snprintf(header, sizeof header,
	    "marlume-landmask 1 %zu %zu %.17g %.17g %.17g %.17g\n", nlat, nlon,
	    mask.lat.value[0], dlat, mask.lon.value[0], dlon);
    std::string out = header;
    for (size_t i = 0; i < nlat; i++) {
	const uint8_t *row = &mask.land[i * nlon];
	bool land = false;
	size_t run = 0;
	for (size_t j = 0; j < nlon; j++) {
	    bool cell = row[j] != kSea;
	    if (cell != land) {
		PutRun(&out, run);
		land = cell;
		run = 0;
	    }
	    run++;
	}
	PutRun(&out, run);
    }
    return out;
}

/*
 *----------------------------------------------------------------------
 *
 * DecodeLandMask --
 *
 *	Reads a land mask from the compact form.
 *
 * Results:
 *	true with the mask in *mask (kSea and kLand cells, its path
 *	`path`); false with a message naming `path` in *err when the data
 *	is not such a mask or is damaged.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
DecodeLandMask(const std::string &data, const std::string &path,
	ReliefMask *mask, std::string *err)
{
    size_t eol = data.find('\n');
    size_t nlat = 0, nlon = 0;
    double lat0, dlat, lon0, dlon;
    int version = 0, used = 0;
    if (eol == std::string::npos || eol > 190
	    || std::sscanf(data.substr(0, eol).c_str(),
		       "marlume-landmask %d %zu %zu %lf %lf %lf %lf%n",
		       &version, &nlat, &nlon, &lat0, &dlat, &lon0, &dlon,
		       &used)
		    != 7
	    || version != 1 || static_cast<size_t>(used) != eol || nlat < 2
	    || nlon < 2 || nlat > 21600 || nlon > 43200 || !(dlat > 0)
	    || !(dlon > 0)) {
	*err = path
		+ ": not a marlume land mask (a header line "
		  "\"marlume-landmask 1 ...\" was expected)";
	return false;
    }
    std::vector<double> lat(nlat), lon(nlon);
    for (size_t i = 0; i < nlat; i++) {
	lat[i] = lat0 + dlat * static_cast<double>(i);
    }
    for (size_t j = 0; j < nlon; j++) {
	lon[j] = lon0 + dlon * static_cast<double>(j);
    }
    if (!MakeAxis(lat, false, &mask->lat, err)
	    || !MakeAxis(lon, true, &mask->lon, err)) {
	*err = path + ": " + *err;
	return false;
    }
    /* MakeAxis sorts; the rows are stored from lat0 upward, as sorted. */
    mask->land.assign(nlat * nlon, kSea);
    size_t at = eol + 1;
    for (size_t i = 0; i < nlat; i++) {
	size_t j = 0;
	bool land = false;
	while (j < nlon) {
	    size_t n;
	    if (!GetRun(data, &at, &n) || n > nlon - j) {
		*err = path + ": the land mask is damaged at row "
			+ std::to_string(i);
		return false;
	    }
	    if (land) {
		std::fill_n(&mask->land[i * nlon + j], n, kLand);
	    }
	    j += n;
	    land = !land;
	}
    }
    if (at != data.size()) {
	*err = path + ": the land mask has data past its last row";
	return false;
    }
    mask->path = path;
    mask->variable = "land";
    mask->units = "the land mask installed with marlume-maps";
    mask->global.clear();
    mask->lowLandCells = 0;
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadLandMaskFile --
 *
 *	Reads the land mask file `path` (a regular file of bounded size).
 *
 * Results:
 *	true with the mask in *mask; false with a message naming the
 *	file in *err.
 *
 * Side effects:
 *	None; the file is closed again.
 *
 *----------------------------------------------------------------------
 */

bool
ReadLandMaskFile(const std::string &path, ReliefMask *mask, std::string *err)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
	*err = path
		+ ": the land mask is missing; give a relief grid with "
		  "-r RELIEF, or --no-land for maps without one";
	return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxMaskBytes) {
	*err = path
		+ ": not a regular file of at most 64 MiB, so no land "
		  "mask";
	return false;
    }
    /* By a path object, so that a UTF-8 path reaches Windows whole. */
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
	*err = path + ": cannot read the land mask";
	return false;
    }
    return DecodeLandMask(data, path, mask, err);
}

/*
 *----------------------------------------------------------------------
 *
 * DefaultLandMaskPath --
 *
 *	Finds the land mask installed with the program: the file named
 *	by MARLUME_MAPS_LANDMASK when set, else marlume-landmask.bin
 *	beside the program's real path (the build tree), else in
 *	../share/marlume from there (an installed tree).
 *
 * Results:
 *	The path; the installed one when neither exists, for the message.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
DefaultLandMaskPath()
{
    const char *env = std::getenv("MARLUME_MAPS_LANDMASK");
    if (env && *env) {
	return env;
    }
    std::string dir = ProgramDir();
    std::string beside = dir + "/" + kMaskName;
    if (access(beside.c_str(), F_OK) == 0) {
	return beside;
    }
    return dir + "/../share/marlume/" + kMaskName;
}

} // namespace maps
