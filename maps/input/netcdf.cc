/*
 * netcdf.cc --
 *
 *	Access to netCDF files: text and numeric attributes, variable
 *	names, opening a file after checking that it is whole, the packing
 *	and missing-value attributes of a variable, and reading a band of
 *	rows of one step with its values unpacked.  A GridVariable owns its
 *	open file.
 */

#include "input/internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace maps {

namespace {

/*
 *----------------------------------------------------------------------
 *
 * CheckFileLength --
 *
 *	For the classic formats, whose data lie at offsets the header
 *	fixes, checks that the file is as long as its header says: at
 *	least the sum of the sizes of its variables, record variables
 *	times the number of records.  A cut download would otherwise
 *	read as zeros or fill values.  Other formats pass.
 *
 * Results:
 *	true when the file is long enough or not of a classic format;
 *	false with a message naming the file in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
CheckFileLength(int nc, const std::string &path, std::string *err)
{
    int format;
    if (nc_inq_format(nc, &format) != NC_NOERR
	    || (format != NC_FORMAT_CLASSIC && format != NC_FORMAT_64BIT_OFFSET
		    && format != NC_FORMAT_CDF5)) {
	return true;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
	return true;
    }
    int nvars = 0, unlimited = -1;
    size_t records = 0;
    int status = nc_inq_nvars(nc, &nvars);
    if (status == NC_NOERR) {
	status = nc_inq_unlimdim(nc, &unlimited);
    }
    if (status == NC_NOERR && unlimited >= 0) {
	status = nc_inq_dimlen(nc, unlimited, &records);
    }
    if (status != NC_NOERR) {
	*err = NcFailure(path, "read the header", status);
	return false;
    }
    long double need = 32; /* the smallest header */
    for (int v = 0; v < nvars; v++) {
	int ndims;
	nc_type type;
	size_t size;
	status = nc_inq_varndims(nc, v, &ndims);
	std::vector<int> ids(ndims > 0 ? ndims : 0);
	if (status == NC_NOERR && ndims > 0) {
	    status = nc_inq_vardimid(nc, v, ids.data());
	}
	if (status == NC_NOERR) {
	    status = nc_inq_vartype(nc, v, &type);
	}
	if (status == NC_NOERR) {
	    status = nc_inq_type(nc, type, nullptr, &size);
	}
	if (status != NC_NOERR) {
	    *err = NcFailure(path, "read the header", status);
	    return false;
	}
	long double bytes = size;
	for (int id : ids) {
	    size_t len;
	    status = nc_inq_dimlen(nc, id, &len);
	    if (status != NC_NOERR) {
		*err = NcFailure(path, "read the header", status);
		return false;
	    }
	    bytes *= id == unlimited ? records : len;
	}
	need += bytes;
    }
    if (static_cast<long double>(st.st_size) < need) {
	char text[160];
	std::snprintf(text, sizeof text,
		"the file is shorter than its header "
		"says (%lld bytes; its variables need %.0Lf): a cut or "
		"damaged file",
		static_cast<long long>(st.st_size), need);
	*err = path + ": " + text;
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * OpenFailure --
 *
 *	Words a failed nc_open.  The library passes on the errno of
 *	whatever failed inside it, so that a damaged header can end in
 *	"Argument list too long" or "Invalid argument"; only the errors
 *	of opening and reading a file keep their words, and every other
 *	failure of a file that is netCDF is a damaged header.
 *
 * Results:
 *	"<path>: cannot open: <reason>", "<path>: not a netCDF file
 *	(...)" or "<path>: damaged header (...)".
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
OpenFailure(const std::string &path, int status)
{
    switch (status) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EIO:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
	return path + ": cannot open: " + std::strerror(status);
    case NC_ENOTNC:
	return path + ": not a netCDF file (" + nc_strerror(status) + ")";
    case NC_ENOMEM:
	return path + ": cannot open: " + nc_strerror(status);
    default:
	break;
    }
    return path + ": damaged header (the netCDF library cannot read it"
	    + (status < 0 ? std::string(": ") + nc_strerror(status) : "") + ")";
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * TextAttribute --
 *
 *	Reads a text attribute of a variable, or of the file with
 *	NC_GLOBAL, stored as characters or as strings (the first
 *	string).
 *
 * Results:
 *	The text without trailing NUL characters, or nothing when the
 *	attribute is absent or not text.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::optional<std::string>
TextAttribute(int nc, int var, const char *name)
{
    nc_type type;
    size_t len;
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR
	    || len > kMostAttributeValues) {
	return std::nullopt;
    }
    if (type == NC_CHAR) {
	std::string s(len, '\0');
	if (len > 0 && nc_get_att_text(nc, var, name, &s[0]) != NC_NOERR) {
	    return std::nullopt;
	}
	while (!s.empty() && s.back() == '\0') {
	    s.pop_back();
	}
	return s;
    }
    if (type == NC_STRING && len >= 1) {
	std::vector<char *> v(len);
	if (nc_get_att_string(nc, var, name, v.data()) != NC_NOERR) {
	    return std::nullopt;
	}
	std::string s = v[0] ? v[0] : "";
	nc_free_string(len, v.data());
	return s;
    }
    return std::nullopt;
}

/*
 *----------------------------------------------------------------------
 *
 * NumberAttribute --
 *
 *	Reads a numeric attribute of a variable.
 *
 * Results:
 *	Its values as doubles; empty when the attribute is absent, empty,
 *	text or longer than kMostAttributeValues (which OpenFile refuses).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::vector<double>
NumberAttribute(int nc, int var, const char *name)
{
    nc_type type;
    size_t len;
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type == NC_CHAR
	    || type == NC_STRING || len == 0 || len > kMostAttributeValues) {
	return {};
    }
    std::vector<double> v(len);
    if (nc_get_att_double(nc, var, name, v.data()) != NC_NOERR) {
	return {};
    }
    return v;
}

/*
 *----------------------------------------------------------------------
 *
 * NcFailure --
 *
 *	Words a failed netCDF call.
 *
 * Results:
 *	"<path>: cannot <what>: <reason>", the reason in the library's
 *	words.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
NcFailure(const std::string &path, const std::string &what, int status)
{
    return path + ": cannot " + what + ": " + nc_strerror(status);
}

/*
 *----------------------------------------------------------------------
 *
 * VarName --
 *
 *	Asks the library for the name of a variable.
 *
 * Results:
 *	The first form: false when the library cannot tell it, else true
 *	with the name in *name.  The second: the name, or "?" when it
 *	cannot be told.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
VarName(int nc, int var, std::string *name)
{
    char buf[NC_MAX_NAME + 1];
    if (nc_inq_varname(nc, var, buf) != NC_NOERR) {
	return false;
    }
    *name = buf;
    return true;
}

std::string
VarName(int nc, int var)
{
    std::string name = "?";
    VarName(nc, var, &name);
    return name;
}

/*
 *----------------------------------------------------------------------
 *
 * GlobalAttributes --
 *
 *	Collects the file's global attributes that are text, in file
 *	order.
 *
 * Results:
 *	true with the attributes appended to *list; false with a message
 *	naming the file in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
GlobalAttributes(int nc, const std::string &path, std::vector<Attribute> *list,
	std::string *err)
{
    int natts = 0;
    int status = nc_inq_natts(nc, &natts);
    if (status != NC_NOERR) {
	*err = NcFailure(path, "read the global attributes", status);
	return false;
    }
    for (int a = 0; a < natts; a++) {
	char name[NC_MAX_NAME + 1];
	status = nc_inq_attname(nc, NC_GLOBAL, a, name);
	if (status != NC_NOERR) {
	    *err = NcFailure(path, "read the global attributes", status);
	    return false;
	}
	if (auto text = TextAttribute(nc, NC_GLOBAL, name)) {
	    list->push_back({name, *text});
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * AttributeValue --
 *
 *	Looks an attribute up by name.
 *
 * Results:
 *	The value of the text attribute `name` in `list`, or the empty
 *	string when the list has none.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
AttributeValue(const std::vector<Attribute> &list, const char *name)
{
    for (const Attribute &a : list) {
	if (a.name == name) {
	    return a.value;
	}
    }
    return "";
}

/*
 *----------------------------------------------------------------------
 *
 * CheckSourceFile --
 *
 *	Refuses, before anything opens it, a path that is not a regular
 *	file: a FIFO, a device or a directory would block or mislead the
 *	netCDF library.
 *
 * Results:
 *	true for a regular file; false with a message naming the path
 *	and what it is in *err.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
CheckSourceFile(const std::string &path, std::string *err)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
	*err = path + ": cannot open: " + std::strerror(errno);
	return false;
    }
    if (!S_ISREG(st.st_mode)) {
	*err = path + ": not a regular file ("
		+ (S_ISDIR(st.st_mode)		       ? "a directory"
				: S_ISFIFO(st.st_mode) ? "a FIFO"
				: S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)
				? "a device"
				: "a special file")
		+ ")";
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * OpenFile --
 *
 *	Opens a netCDF file for reading once CheckSourceFile passes it:
 *	first a descriptor of it, kept to watch the file, through which a
 *	classic header is checked (CheckClassicHeader) before the library
 *	reads it; then the library's open of the same file.  Refuses a
 *	classic-format file shorter than its header says and attributes
 *	too long to read.
 *
 * Results:
 *	true with the file open in *file; false with a message naming
 *	the file in *err (*file then holds no file).
 *
 * Side effects:
 *	Opens the file twice (the descriptor and the library's), which
 *	*file closes when it goes.
 *
 *----------------------------------------------------------------------
 */

bool
OpenFile(const std::string &path, NcFile *file, std::string *err)
{
    if (!CheckSourceFile(path, err)) {
	return false;
    }
    /* O_NONBLOCK: a FIFO put in the file's place since is not waited
     * on, and refused below. */
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->fd < 0) {
	*err = path + ": cannot open: " + std::strerror(errno);
	return false;
    }
    if (fstat(file->fd, &file->opened) != 0 || !S_ISREG(file->opened.st_mode)) {
	*err = path + ": not a regular file";
	return false;
    }
    if (!CheckClassicHeader(file->fd,
		static_cast<uint64_t>(file->opened.st_size), path, err)) {
	return false;
    }
    int status = nc_open(LibraryPath(path).c_str(), NC_NOWRITE, &file->id);
    if (status != NC_NOERR) {
	file->id = -1;
	*err = OpenFailure(path, status);
	return false;
    }
    /* The library opened the path again: it must be the file checked. */
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || now.st_dev != file->opened.st_dev
	    || now.st_ino != file->opened.st_ino) {
	*err = path + ": the file was replaced while it was opened";
	return false;
    }
    return CheckFileLength(file->id, path, err)
	    && CheckAttributeSizes(file->id, path, err);
}

/*
 *----------------------------------------------------------------------
 *
 * MakeUnpacker --
 *
 *	Collects the missing-value and packing attributes of a variable
 *	of the given type: _FillValue (or the type's default fill),
 *	missing_value, valid_min, valid_max, valid_range, scale_factor
 *	and add_offset.  The markers are kept as floats, exactly as the
 *	raw values are read, so that packed integers match bit for bit,
 *	in ascending order without NaN or repeats.
 *
 * Results:
 *	The unpacker, converting to no other unit yet (base 0, factor
 *	1).
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

Unpacker
MakeUnpacker(int nc, int var, nc_type type)
{
    Unpacker u;
    std::vector<double> fill = NumberAttribute(nc, var, "_FillValue");
    if (fill.empty()) {
	switch (type) {
	case NC_BYTE:
	    fill.push_back(NC_FILL_BYTE);
	    break;
	case NC_UBYTE:
	    fill.push_back(NC_FILL_UBYTE);
	    break;
	case NC_SHORT:
	    fill.push_back(NC_FILL_SHORT);
	    break;
	case NC_USHORT:
	    fill.push_back(NC_FILL_USHORT);
	    break;
	case NC_INT:
	    fill.push_back(NC_FILL_INT);
	    break;
	case NC_UINT:
	    fill.push_back(NC_FILL_UINT);
	    break;
	case NC_DOUBLE:
	    fill.push_back(NC_FILL_DOUBLE);
	    break;
	default:
	    fill.push_back(NC_FILL_FLOAT);
	    break;
	}
    }
    for (double f : fill) {
	u.missing.push_back(static_cast<float>(f));
    }
    for (double m : NumberAttribute(nc, var, "missing_value")) {
	u.missing.push_back(static_cast<float>(m));
    }
    /* Sorted once, so that UnpackValues can search a long list; NaN
     * markers go, as a NaN value is missing anyway. */
    u.missing.erase(std::remove_if(u.missing.begin(), u.missing.end(),
			    [](float f) { return std::isnan(f); }),
	    u.missing.end());
    std::sort(u.missing.begin(), u.missing.end());
    u.missing.erase(std::unique(u.missing.begin(), u.missing.end()),
	    u.missing.end());
    std::vector<double> range = NumberAttribute(nc, var, "valid_range");
    if (range.size() == 2) {
	u.validMin = range[0];
	u.validMax = range[1];
    }
    std::vector<double> vmin = NumberAttribute(nc, var, "valid_min");
    std::vector<double> vmax = NumberAttribute(nc, var, "valid_max");
    if (!vmin.empty()) {
	u.validMin = vmin[0];
    }
    if (!vmax.empty()) {
	u.validMax = vmax[0];
    }
    std::vector<double> scale = NumberAttribute(nc, var, "scale_factor");
    std::vector<double> offset = NumberAttribute(nc, var, "add_offset");
    if (!scale.empty()) {
	u.scale = scale[0];
	u.packed = true;
    }
    if (!offset.empty()) {
	u.offset = offset[0];
	u.packed = true;
    }
    return u;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadRawBand --
 *
 *	Reads `count` rows from row `first` on of step `step` of a grid
 *	variable, at its depth level; a row runs along whichever of
 *	latitude and longitude comes last in the file.  Along an expver
 *	dimension the values are merged by ReadMergedBand.
 *
 * Results:
 *	true with the raw values in *values, in file order (see
 *	UnpackValues); false with a message naming the file in *err.
 *
 * Side effects:
 *	Resizes *values.
 *
 *----------------------------------------------------------------------
 */

bool
ReadRawBand(const GridVariable &v, size_t step, size_t first, size_t count,
	std::vector<float> *values, std::string *err)
{
    size_t nd = v.dimLength.size();
    std::vector<size_t> start(nd, 0), edge(nd, 1);
    int outer = std::min(v.latDim, v.lonDim),
	inner = std::max(v.latDim, v.lonDim);
    start[outer] = first;
    edge[outer] = count;
    edge[inner] = v.dimLength[inner];
    if (v.timeDim >= 0) {
	start[v.timeDim] = step;
    }
    if (v.depthDim >= 0) {
	start[v.depthDim] = v.level;
    }
    values->resize(count * v.dimLength[inner]);
    if (v.expverDim >= 0) {
	return ReadMergedBand(v, &start, edge, values, err);
    }
    int status = nc_get_vara_float(v.nc, v.var, start.data(), edge.data(),
	    values->data());
    if (status != NC_NOERR) {
	*err = NcFailure(v.path, "read variable " + v.name, status);
	return false;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * RawMissing --
 *
 *	Tells whether a raw value stands for no value: outside the valid
 *	range or equal to a missing-value marker, as UnpackValues takes
 *	it.
 *
 * Results:
 *	true when it has no value.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
RawMissing(const Unpacker &u, float raw)
{
    float lo = static_cast<float>(std::max(u.validMin, -3e38));
    float hi = static_cast<float>(std::min(u.validMax, 3e38));
    bool none = !(raw >= lo && raw <= hi);
    for (float m : u.missing) {
	none |= raw == m;
    }
    return none;
}

/*
 *----------------------------------------------------------------------
 *
 * UnpackValues --
 *
 *	Turns `n` raw values into physical ones: outside the valid range
 *	or equal to a missing-value marker becomes NaN, the others are
 *	unpacked and converted ((v * scale + offset - base) * factor).  A
 *	few markers are compared one by one, a longer list (sorted by
 *	MakeUnpacker) is searched.  With u.ice set, a value at or below
 *	kIceFlag once unpacked is a sea-ice flag, not a temperature: it
 *	becomes kIceCelsius, or NaN for IceFlags::NoData.
 *
 * Results:
 *	The number of sea-ice flags among the values.
 *
 * Side effects:
 *	Overwrites the values in place.
 *
 *----------------------------------------------------------------------
 */

size_t
UnpackValues(const Unpacker &u, float *values, size_t n)
{
    constexpr size_t kLinearMarkers = 8;
    const float nan = std::nanf("");
    const float *miss = u.missing.data();
    size_t nmiss = u.missing.size();
    float lo = static_cast<float>(std::max(u.validMin, -3e38));
    float hi = static_cast<float>(std::min(u.validMax, 3e38));
    bool exact = u.scale == 1 && u.offset == 0 && u.base == 0 && u.factor == 1;
    double a = u.scale * u.factor, b = (u.offset - u.base) * u.factor;
    bool ice = u.ice != IceFlags::None;
    float iceValue = u.ice == IceFlags::NoData
	    ? nan
	    : static_cast<float>(kIceCelsius);
    size_t flags = 0;
    for (size_t k = 0; k < n; k++) {
	float raw = values[k];
	bool none = !(raw >= lo && raw <= hi);
	if (nmiss <= kLinearMarkers) {
	    for (size_t m = 0; m < nmiss; m++) {
		none |= raw == miss[m];
	    }
	} else if (!none) {
	    none = std::binary_search(miss, miss + nmiss, raw);
	}
	if (!none && ice && raw * u.scale + u.offset <= kIceFlag) {
	    values[k] = iceValue;
	    flags++;
	    continue;
	}
	values[k] = none ? nan : exact ? raw : static_cast<float>(raw * a + b);
    }
    return flags;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadBand --
 *
 *	Reads a band as ReadRawBand does and unpacks it.
 *
 * Results:
 *	As ReadRawBand, with the values unpacked.
 *
 * Side effects:
 *	Resizes *values.
 *
 *----------------------------------------------------------------------
 */

bool
ReadBand(const GridVariable &v, size_t step, size_t first, size_t count,
	std::vector<float> *values, std::string *err)
{
    if (!ReadRawBand(v, step, first, count, values, err)) {
	return false;
    }
    UnpackValues(v.unpack, values->data(), values->size());
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * GridVariable::GridVariable --
 *
 *	Moves an open variable: the file goes with it.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The other object holds no file afterwards.
 *
 *----------------------------------------------------------------------
 */

GridVariable::GridVariable(GridVariable &&o) noexcept
{
    *this = std::move(o);
}

/*
 *----------------------------------------------------------------------
 *
 * GridVariable::operator= --
 *
 *	Moves an open variable over this one, closing the file this one
 *	held.
 *
 * Results:
 *	This object.
 *
 * Side effects:
 *	Closes this object's file; the other object holds no file
 *	afterwards.
 *
 *----------------------------------------------------------------------
 */

GridVariable &
GridVariable::operator=(GridVariable &&o) noexcept
{
    if (this != &o) {
	if (nc >= 0) {
	    nc_close(nc);
	}
	if (fd >= 0) {
	    close(fd);
	}
	path = std::move(o.path);
	nc = o.nc;
	o.nc = -1;
	fd = o.fd;
	o.fd = -1;
	opened = o.opened;
	var = o.var;
	name = std::move(o.name);
	longName = std::move(o.longName);
	units = std::move(o.units);
	standardName = std::move(o.standardName);
	dimName = std::move(o.dimName);
	dimLength = std::move(o.dimLength);
	latDim = o.latDim;
	lonDim = o.lonDim;
	timeDim = o.timeDim;
	depthDim = o.depthDim;
	expverDim = o.expverDim;
	level = o.level;
	levelMetres = o.levelMetres;
	unpack = std::move(o.unpack);
	lat = std::move(o.lat);
	lon = std::move(o.lon);
	global = std::move(o.global);
    }
    return *this;
}

/*
 *----------------------------------------------------------------------
 *
 * GridVariable::~GridVariable --
 *
 *	Closes the variable's file, if it holds one.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Closes the netCDF file and the descriptor watching it.
 *
 *----------------------------------------------------------------------
 */

GridVariable::~GridVariable()
{
    if (nc >= 0) {
	nc_close(nc);
    }
    if (fd >= 0) {
	close(fd);
    }
}

} // namespace maps
