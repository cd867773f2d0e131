/*
 * values.cc --
 *
 *	Reading a region's values.nc into a value set, after checking that
 *	it is the file marlume-maps writes: a regular file of at most
 *	32 MiB in netCDF-4 (HDF5) form; sst(month, lat, lon) of shorts
 *	sized 12 x 512 x 512, scale_factor 0.01, no offset, _FillValue
 *	-32768, in degrees Celsius, every value within 100 degC; its month
 *	coordinate holding 1 to 12 in order; surface(lat, lon) of bytes on
 *	the same lat and lon, each 0 (sea), 1 (land) or 2 (low land). Any
 *	other file is refused with a message that names what is wrong, and
 *	nothing of it is kept. The names of the dimensions are not checked
 *	(tools such as cdo keep the variables but may rename axes).
 */

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fileio.h"
#include "ncload.h"

/* The largest file read, and the signature that opens an HDF5 file. */
static const off_t maxFileBytes = 32 * 1024 * 1024;
static const unsigned char hdf5Signature[8] = {
    0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};

/* The spellings of degrees Celsius that the unit libraries accept. */
static const char *const celsiusUnits[] = {
    "degree_Celsius", "degrees_Celsius", "degC", "deg_C", "degree_C",
    "degrees_C", "Celsius", "celsius", NULL};

/* Names of the netCDF types, indexed by nc_type, for messages. */
static const char *const typeNames[] = {"nat", "byte", "char", "short",
    "int", "float", "double", "ubyte", "ushort", "uint", "int64", "uint64",
    "string"};

/* An open netCDF file, closed when the reader returns. */
struct OpenFile {
    const NetcdfLibrary *lib;
    int ncid = -1;
    explicit OpenFile(const NetcdfLibrary *l) : lib(l) {}
    ~OpenFile() {
	if (ncid >= 0) {
	    lib->close(ncid);
	}
    }
};

/*
 *----------------------------------------------------------------------
 *
 * TypeName --
 *
 *	The name of a netCDF type, for messages.
 *
 * Results:
 *	A static string.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static const char *
TypeName(nc_type type)
{
    if (type >= 0 && type < (nc_type) (sizeof typeNames / sizeof *typeNames)) {
	return typeNames[type];
    }
    return "user-defined";
}

/*
 *----------------------------------------------------------------------
 *
 * Failed --
 *
 *	Puts a message into *error.
 *
 * Results:
 *	0, for the caller to return.
 *
 * Side effects:
 *	Sets *error.
 *
 *----------------------------------------------------------------------
 */

static int
Failed(std::string *error, const std::string &message)
{
    *error = message;
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesCheckFile --
 *
 *	Checks, without the netCDF library, that path names a regular
 *	file of at most 32 MiB that begins with the HDF5 signature (the
 *	form of every netCDF-4 file). The file is opened without waiting,
 *	so that a FIFO put in its place cannot block the viewer.
 *
 * Results:
 *	1 when it does; 0 with the reason in *error.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
ValuesCheckFile(const char *path, std::string *error)
{
    int fd = Et_OpenRead(path);
    if (fd < 0) {
	return Failed(error, std::string("cannot open: ") + strerror(errno));
    }
    Et_FileInfo st;
    unsigned char head[8];
    ssize_t got = 0;
    std::string why;
    if (Et_FileInfoOfOpen(fd, &st) != 0) {
	why = std::string("cannot read: ") + strerror(errno);
    } else if (st.kind != ET_FILE_REGULAR) {
	why = "not a regular file";
    } else if (st.size > maxFileBytes) {
	why = std::to_string(st.size) + " bytes, more than 32 MiB";
    } else if ((got = read(fd, head, sizeof head)) != (ssize_t) sizeof head
	    || memcmp(head, hdf5Signature, sizeof head) != 0) {
	why = got >= 3 && memcmp(head, "CDF", 3) == 0
		? "a netCDF classic file, not netCDF-4"
		: "not a netCDF-4 file";
    }
    close(fd);
    if (!why.empty()) {
	return Failed(error, why);
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * NumberAttribute --
 *
 *	Reads a numeric attribute of one value.
 *
 * Results:
 *	1 and the value in *valuePtr; 0 when the attribute is missing
 *	(*presentPtr 0) or is not one number (*presentPtr 1).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
NumberAttribute(const NetcdfLibrary *lib, int ncid, int var, const char *name,
	nc_type *typePtr, double *valuePtr, int *presentPtr)
{
    size_t len;
    *presentPtr = lib->inqAtt(ncid, var, name, typePtr, &len) == NC_NOERR;
    if (!*presentPtr || len != 1 || *typePtr == NC_CHAR || *typePtr == NC_STRING
	    || *typePtr > NC_STRING) {
	return 0;
    }
    return lib->getAttDouble(ncid, var, name, valuePtr) == NC_NOERR;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckSst --
 *
 *	Checks the variable sst: type, shape and the attributes by which
 *	its shorts are hundredths of a degree Celsius.
 *
 * Results:
 *	1 and the variable's id and dimension ids; 0 with the reason in
 *	*error.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
CheckSst(const NetcdfLibrary *lib, int ncid, int *varPtr, int dims[3],
	std::string *error)
{
    int var, ndims;
    nc_type type;
    if (lib->inqVarid(ncid, "sst", &var) != NC_NOERR) {
	return Failed(error, "no variable sst");
    }
    lib->inqVartype(ncid, var, &type);
    if (type != NC_SHORT) {
	return Failed(error,
		std::string("sst is of type ") + TypeName(type)
			+ ", not short");
    }
    lib->inqVarndims(ncid, var, &ndims);
    if (ndims != 3) {
	return Failed(error,
		"sst has " + std::to_string(ndims)
			+ " dimensions, not 3 (month, lat, lon)");
    }
    lib->inqVardimid(ncid, var, dims);
    size_t len[3];
    for (int i = 0; i < 3; i++) {
	lib->inqDimlen(ncid, dims[i], &len[i]);
    }
    if (len[0] != VALUES_MONTHS || len[1] != VALUES_SIZE
	    || len[2] != VALUES_SIZE) {
	return Failed(error,
		"sst is " + std::to_string(len[0]) + " x "
			+ std::to_string(len[1]) + " x "
			+ std::to_string(len[2]) + ", not 12 x 512 x 512");
    }

    double value;
    int present;
    char text[64];
    if (!NumberAttribute(lib, ncid, var, "scale_factor", &type, &value,
		&present)) {
	return Failed(error,
		present ? "sst's scale_factor is not one number"
			: "sst has no scale_factor");
    }
    if (fabs(value - 0.01) > 1e-8) {
	snprintf(text, sizeof text, "%.9g", value);
	return Failed(error,
		std::string("sst's scale_factor is ") + text + ", not 0.01");
    }
    if (!NumberAttribute(lib, ncid, var, "add_offset", &type, &value,
		&present)) {
	if (present) {
	    return Failed(error, "sst's add_offset is not one number");
	}
    } else if (value != 0) {
	snprintf(text, sizeof text, "%.9g", value);
	return Failed(error,
		std::string("sst's add_offset is ") + text + ", not 0");
    }
    if (!NumberAttribute(lib, ncid, var, "_FillValue", &type, &value,
		&present)) {
	return Failed(error,
		present ? "sst's _FillValue is not one number"
			: "sst has no _FillValue");
    }
    if (type != NC_SHORT || value != VALUES_FILL) {
	snprintf(text, sizeof text, "%.9g", value);
	return Failed(error,
		std::string("sst's _FillValue is ") + text + " ("
			+ TypeName(type) + "), not -32768");
    }

    size_t len1;
    if (lib->inqAtt(ncid, var, "units", &type, &len1) != NC_NOERR) {
	return Failed(error, "sst has no units");
    }
    std::string units;
    if (type == NC_CHAR && len1 < 64) {
	lib->getAttText(ncid, var, "units", text);
	units.assign(text, len1);
	while (!units.empty() && units.back() == '\0') {
	    units.pop_back();
	}
    }
    int celsius = 0;
    for (const char *const *u = celsiusUnits; *u; u++) {
	celsius |= units == *u;
    }
    if (!celsius) {
	return Failed(error,
		"sst's units are \"" + units + "\", not degree_Celsius");
    }
    *varPtr = var;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckMonths --
 *
 *	Checks the coordinate variable of sst's first dimension (month):
 *	one dimension, holding 1 to 12 in order, so that the months are
 *	the calendar's.
 *
 * Results:
 *	1, or 0 with the reason in *error.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
CheckMonths(const NetcdfLibrary *lib, int ncid, int monthDim,
	std::string *error)
{
    char name[NC_MAX_NAME + 1];
    int var, ndims, dim;
    lib->inqDimname(ncid, monthDim, name);
    if (lib->inqVarid(ncid, name, &var) != NC_NOERR) {
	return Failed(error,
		std::string("no coordinate variable ") + name
			+ " for sst's months");
    }
    lib->inqVarndims(ncid, var, &ndims);
    if (ndims == 1) {
	lib->inqVardimid(ncid, var, &dim);
    }
    double month[VALUES_MONTHS];
    if (ndims != 1 || dim != monthDim
	    || lib->getVarDouble(ncid, var, month) != NC_NOERR) {
	return Failed(error, std::string(name) + " is not sst's month axis");
    }
    for (int i = 0; i < VALUES_MONTHS; i++) {
	if (month[i] != i + 1) {
	    char text[32];
	    snprintf(text, sizeof text, "%.9g", month[i]);
	    return Failed(error,
		    std::string(name) + " holds " + text + " at index "
			    + std::to_string(i) + ", not 1 to 12 in order");
	}
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckSurface --
 *
 *	Checks the variable surface: bytes on sst's lat and lon.
 *
 * Results:
 *	1 and the variable's id; 0 with the reason in *error.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
CheckSurface(const NetcdfLibrary *lib, int ncid, const int sstDims[3],
	int *varPtr, std::string *error)
{
    int var, ndims, dims[2];
    nc_type type;
    if (lib->inqVarid(ncid, "surface", &var) != NC_NOERR) {
	return Failed(error, "no variable surface");
    }
    lib->inqVartype(ncid, var, &type);
    if (type != NC_BYTE && type != NC_UBYTE) {
	return Failed(error,
		std::string("surface is of type ") + TypeName(type)
			+ ", not byte");
    }
    lib->inqVarndims(ncid, var, &ndims);
    if (ndims == 2) {
	lib->inqVardimid(ncid, var, dims);
    }
    if (ndims != 2 || dims[0] != sstDims[1] || dims[1] != sstDims[2]) {
	return Failed(error, "surface is not on sst's lat and lon");
    }
    *varPtr = var;
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckContents --
 *
 *	Checks the values read: every surface code 0, 1 or 2, every sst
 *	the fill or within 100 degC (beyond that a value is no sea
 *	temperature, and could be taken for a readout code).
 *
 * Results:
 *	1, or 0 with the first offending value and its place in *error.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

static int
CheckContents(const ValueSet *set, std::string *error)
{
    char text[120];
    for (int p = 0; p < VALUES_PIXELS; p++) {
	if (set->surface[p] > SURFACE_LOW_LAND) {
	    snprintf(text, sizeof text,
		    "surface holds %d at row %d, column %d, not 0, 1 or 2",
		    (int) (int8_t) set->surface[p], p / VALUES_SIZE,
		    p % VALUES_SIZE);
	    return Failed(error, text);
	}
    }
    for (int m = 0; m < VALUES_MONTHS; m++) {
	/* A pass without branches first, which the compiler vectorises. */
	const int16_t *sst = set->sst[m];
	int bad = 0;
	for (int p = 0; p < VALUES_PIXELS; p++) {
	    int v = sst[p];
	    bad |= (v != VALUES_FILL)
		    & ((v > VALUES_LIMIT) | (v < -VALUES_LIMIT));
	}
	for (int p = 0; bad && p < VALUES_PIXELS; p++) {
	    int v = sst[p];
	    if (v != VALUES_FILL && (v > VALUES_LIMIT || v < -VALUES_LIMIT)) {
		snprintf(text, sizeof text,
			"sst holds %.2f degC at month %d, row %d, column %d,"
			" beyond 100 degC",
			v / 100.0, m + 1, p / VALUES_SIZE, p % VALUES_SIZE);
		return Failed(error, text);
	    }
	}
    }
    return 1;
}

/*
 *----------------------------------------------------------------------
 *
 * ValuesRead --
 *
 *	Checks the file at path and reads its sst and surface into *set,
 *	with each pixel's twelve-month sum (ValuesSum).
 *
 * Results:
 *	1 when the file is a region's values; 0 with the reason in
 *	*error, after which *set holds nothing of use.
 *
 * Side effects:
 *	Overwrites *set. The netCDF library may keep caches of its own
 *	until the file is closed, which happens before the return.
 *
 *----------------------------------------------------------------------
 */

int
ValuesRead(const NetcdfLibrary *lib, const char *path, ValueSet *set,
	std::string *error)
{
    if (!ValuesCheckFile(path, error)) {
	return 0;
    }
    OpenFile file(lib);
    int status = lib->open(path, NC_NOWRITE, &file.ncid);
    if (status != NC_NOERR) {
	file.ncid = -1;
	return Failed(error,
		std::string("not readable as netCDF: ")
			+ lib->strerror(status));
    }
    int format;
    lib->inqFormat(file.ncid, &format);
    if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC) {
	return Failed(error, "not a netCDF-4 file");
    }

    int sstVar, surfaceVar, dims[3];
    if (!CheckSst(lib, file.ncid, &sstVar, dims, error)
	    || !CheckMonths(lib, file.ncid, dims[0], error)
	    || !CheckSurface(lib, file.ncid, dims, &surfaceVar, error)) {
	return 0;
    }
    status = lib->getVarShort(file.ncid, sstVar, &set->sst[0][0]);
    if (status != NC_NOERR) {
	return Failed(error,
		std::string("sst cannot be read: ") + lib->strerror(status));
    }
    status = lib->getVarSchar(file.ncid, surfaceVar,
	    (signed char *) set->surface);
    if (status != NC_NOERR) {
	return Failed(error,
		std::string("surface cannot be read: ")
			+ lib->strerror(status));
    }
    if (!CheckContents(set, error)) {
	return 0;
    }
    ValuesSum(set);
    return 1;
}
