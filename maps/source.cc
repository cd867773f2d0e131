/*
 * source.cc --
 *
 *	Reading the netCDF inputs: the monthly temperature climatology
 *	(found by name, standard_name or long_name; axes found by their
 *	units; fill values, packing and Kelvin handled) and the relief grid
 *	that gives the land mask.
 */

#include "maps.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace maps {

namespace {

/* An open netCDF file, closed when the object goes. */
struct NcFile {
    int id = -1;
    ~NcFile() {
        if (id >= 0) {
            nc_close(id);
        }
    }
};

enum class Role { Other, Lat, Lon, Time };

/* One dimension of a data variable and what it is. */
struct Dim {
    std::string name;
    size_t length = 0;
    Role role = Role::Other;
    int coordVar = -1;
};

/*
 * Lower-cased text with blanks, underscores, hyphens and dots removed,
 * "degrees" and "degree" shortened to "deg" and the degree sign spelt
 * "deg": the form in which unit spellings are compared.
 */
std::string
FoldUnits(std::string_view text)
{
    std::string s;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = text[i];
        if (c == 0xC2 && i + 1 < text.size()
                && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            s += "deg";
            i++;
        } else if (c == 0xB0) {
            s += "deg";
        } else if (c != ' ' && c != '_' && c != '-' && c != '.') {
            s += static_cast<char>(std::tolower(c));
        }
    }
    for (const char *word : {"degrees", "degree"}) {
        size_t at;
        while ((at = s.find(word)) != std::string::npos) {
            s.replace(at, std::string_view(word).size(), "deg");
        }
    }
    return s;
}

std::string
Lower(std::string_view text)
{
    std::string s(text);
    for (char &c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

/*
 * TextAttribute --
 *	A text attribute of a variable (or of the file, with NC_GLOBAL), or
 *	nothing when it is absent or not text.
 */
std::optional<std::string>
TextAttribute(int nc, int var, const char *name)
{
    nc_type type;
    size_t len;
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR) {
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
 * NumberAttribute --
 *	The values of a numeric attribute, empty when it is absent or text.
 */
std::vector<double>
NumberAttribute(int nc, int var, const char *name)
{
    nc_type type;
    size_t len;
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR
            || type == NC_CHAR || type == NC_STRING || len == 0) {
        return {};
    }
    std::vector<double> v(len);
    if (nc_get_att_double(nc, var, name, v.data()) != NC_NOERR) {
        return {};
    }
    return v;
}

/* The file's global text attributes, in file order. */
std::vector<Attribute>
GlobalAttributes(int nc)
{
    std::vector<Attribute> list;
    int natts = 0;
    nc_inq_natts(nc, &natts);
    for (int a = 0; a < natts; a++) {
        char name[NC_MAX_NAME + 1];
        if (nc_inq_attname(nc, NC_GLOBAL, a, name) != NC_NOERR) {
            continue;
        }
        if (auto text = TextAttribute(nc, NC_GLOBAL, name)) {
            list.push_back({name, *text});
        }
    }
    return list;
}

std::string
VarName(int nc, int var)
{
    char name[NC_MAX_NAME + 1];
    if (nc_inq_varname(nc, var, name) != NC_NOERR) {
        return "?";
    }
    return name;
}

/*
 * CoordinateVariable --
 *	The variable that holds a dimension's coordinates (one-dimensional,
 *	named as the dimension), or -1.
 */
int
CoordinateVariable(int nc, int dim)
{
    char name[NC_MAX_NAME + 1];
    int var, ndims, dimid;
    if (nc_inq_dimname(nc, dim, name) != NC_NOERR
            || nc_inq_varid(nc, name, &var) != NC_NOERR
            || nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims != 1
            || nc_inq_vardimid(nc, var, &dimid) != NC_NOERR || dimid != dim) {
        return -1;
    }
    return var;
}

bool
IsCoordinateVariable(int nc, int var)
{
    int ndims, dimid;
    return nc_inq_varndims(nc, var, &ndims) == NC_NOERR && ndims == 1
        && nc_inq_vardimid(nc, var, &dimid) == NC_NOERR
        && CoordinateVariable(nc, dimid) == var;
}

/*
 * DimensionRole --
 *	Whether a dimension is latitude or longitude (by the units of its
 *	coordinates, degrees_north or degrees_east in their usual spellings,
 *	or else by standard_name), time (units "... since ...", a time
 *	standard_name or axis, or a name such as time or month), or other.
 */
Role
DimensionRole(int nc, int dim, int coord)
{
    if (coord >= 0) {
        std::string units = FoldUnits(TextAttribute(nc, coord, "units")
                                          .value_or(""));
        if (units == "degn" || units == "degnorth") {
            return Role::Lat;
        }
        if (units == "dege" || units == "degeast") {
            return Role::Lon;
        }
        std::string standard = Lower(TextAttribute(nc, coord,
                                                   "standard_name")
                                         .value_or(""));
        if (standard == "latitude") {
            return Role::Lat;
        }
        if (standard == "longitude") {
            return Role::Lon;
        }
        std::string raw = Lower(TextAttribute(nc, coord, "units")
                                    .value_or(""));
        std::string axis = Lower(TextAttribute(nc, coord, "axis")
                                     .value_or(""));
        if (raw.find(" since ") != std::string::npos || standard == "time"
                || axis == "t") {
            return Role::Time;
        }
    }
    char name[NC_MAX_NAME + 1];
    if (nc_inq_dimname(nc, dim, name) == NC_NOERR) {
        std::string n = Lower(name);
        if (n == "time" || n == "t" || n == "month" || n == "months") {
            return Role::Time;
        }
    }
    return Role::Other;
}

/* The dimensions of a variable with their roles. */
std::vector<Dim>
VariableDims(int nc, int var)
{
    int ndims = 0;
    nc_inq_varndims(nc, var, &ndims);
    std::vector<int> ids(ndims);
    if (ndims > 0) {
        nc_inq_vardimid(nc, var, ids.data());
    }
    std::vector<Dim> dims;
    for (int id : ids) {
        Dim d;
        char name[NC_MAX_NAME + 1];
        nc_inq_dim(nc, id, name, &d.length);
        d.name = name;
        d.coordVar = CoordinateVariable(nc, id);
        d.role = DimensionRole(nc, id, d.coordVar);
        dims.push_back(d);
    }
    return dims;
}

int
FindRole(const std::vector<Dim> &dims, Role role)
{
    for (size_t d = 0; d < dims.size(); d++) {
        if (dims[d].role == role) {
            return static_cast<int>(d);
        }
    }
    return -1;
}

/*
 * LooksLikeSst --
 *	Whether a variable is a sea-surface temperature by its
 *	standard_name (pass 0), by the exact name "sst" (pass 1), or by a
 *	name or long_name like SST (pass 2). The passes run in that order,
 *	so that "sst" wins over "ssta" or "sst_err" stored before it.
 */
bool
LooksLikeSst(int nc, int var, int pass)
{
    if (pass == 0) {
        std::string s = Lower(TextAttribute(nc, var, "standard_name")
                                  .value_or(""));
        return s == "sea_surface_temperature";
    }
    std::string name = Lower(VarName(nc, var));
    if (pass == 1) {
        return name == "sst";
    }
    if (name.rfind("sst", 0) == 0
            || (name.size() > 3 && name.compare(name.size() - 3, 3, "sst") == 0)) {
        return true;
    }
    std::string ln = Lower(TextAttribute(nc, var, "long_name").value_or(""));
    for (char &c : ln) {
        if (c == '_' || c == '-') {
            c = ' ';
        }
    }
    return ln.find("sea surface temp") != std::string::npos;
}

/*
 * OpenFile --
 *	Opens a netCDF file for reading; on failure says what is wrong.
 */
bool
OpenFile(const std::string &path, NcFile *file, std::string *err)
{
    int status = nc_open(path.c_str(), NC_NOWRITE, &file->id);
    if (status != NC_NOERR) {
        file->id = -1;
        if (status > 0) {
            *err = path + ": cannot open: " + nc_strerror(status);
        } else {
            *err = path + ": not a netCDF file (" + nc_strerror(status) + ")";
        }
        return false;
    }
    return true;
}

/*
 * ReadAxis --
 *	Reads the coordinates of a latitude or longitude dimension into an
 *	ascending axis.
 */
bool
ReadAxis(int nc, const Dim &dim, bool isLongitude, Axis *axis,
         const std::string &path, std::string *err)
{
    std::vector<double> raw(dim.length);
    int status = nc_get_var_double(nc, dim.coordVar, raw.data());
    if (status != NC_NOERR) {
        *err = path + ": cannot read coordinates of " + dim.name + ": "
            + nc_strerror(status);
        return false;
    }
    axis->name = dim.name;
    if (!MakeAxis(std::move(raw), isLongitude, axis, err)) {
        *err = path + ": " + *err;
        return false;
    }
    return true;
}

/*
 * How raw values become physical ones: the missing-value markers, the
 * valid range and the packing attributes of a variable.
 */
struct Unpacker {
    std::vector<float> missing;
    double validMin = -std::numeric_limits<double>::infinity();
    double validMax = std::numeric_limits<double>::infinity();
    double scale = 1, offset = 0;
    bool packed = false;

    /* The physical value of a raw one, or NaN when it marks no value. */
    double operator()(float raw) const {
        if (std::isnan(raw) || raw < validMin || raw > validMax) {
            return std::nan("");
        }
        for (float m : missing) {
            if (raw == m) {
                return std::nan("");
            }
        }
        return raw * scale + offset;
    }
};

/*
 * MakeUnpacker --
 *	Collects _FillValue (or the type's default fill), missing_value,
 *	valid_min, valid_max, valid_range, scale_factor and add_offset.
 *	Markers are compared after conversion to float, exactly as the raw
 *	values are read, so that packed integers match bit for bit.
 */
Unpacker
MakeUnpacker(int nc, int var)
{
    Unpacker u;
    nc_type type = NC_FLOAT;
    nc_inq_vartype(nc, var, &type);
    std::vector<double> fill = NumberAttribute(nc, var, "_FillValue");
    if (fill.empty()) {
        switch (type) {
        case NC_BYTE:   fill.push_back(NC_FILL_BYTE); break;
        case NC_UBYTE:  fill.push_back(NC_FILL_UBYTE); break;
        case NC_SHORT:  fill.push_back(NC_FILL_SHORT); break;
        case NC_USHORT: fill.push_back(NC_FILL_USHORT); break;
        case NC_INT:    fill.push_back(NC_FILL_INT); break;
        case NC_UINT:   fill.push_back(NC_FILL_UINT); break;
        case NC_DOUBLE: fill.push_back(NC_FILL_DOUBLE); break;
        default:        fill.push_back(NC_FILL_FLOAT); break;
        }
    }
    for (double f : fill) {
        u.missing.push_back(static_cast<float>(f));
    }
    for (double m : NumberAttribute(nc, var, "missing_value")) {
        u.missing.push_back(static_cast<float>(m));
    }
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
 * TemperatureUnits --
 *	Sets *kelvinOffset, *factor and *base so that Celsius =
 *	(value - base) * factor - kelvinOffset for the given units; says in
 *	*how what the conversion was.  Returns false for units that are not a
 *	temperature unit.
 */
bool
TemperatureUnits(const std::string &units, double *factor, double *base,
                 std::string *how)
{
    std::string u = FoldUnits(units);
    *factor = 1;
    *base = 0;
    if (u.empty()) {
        *how = "no units given; values taken as degrees Celsius";
        return true;
    }
    if (u == "c" || u == "degc" || u == "celsius" || u == "degcelsius"
            || u == "centigrade" || u == "degcentigrade") {
        *how = "values in degrees Celsius";
        return true;
    }
    if (u == "k" || u == "degk" || u == "kelvin" || u == "kelvins"
            || u == "degkelvin") {
        *base = 273.15;
        *how = "values in Kelvin, less 273.15 for degrees Celsius";
        return true;
    }
    if (u == "f" || u == "degf" || u == "fahrenheit"
            || u == "degfahrenheit") {
        *base = 32;
        *factor = 5.0 / 9.0;
        *how = "values in degrees Fahrenheit, converted to degrees Celsius";
        return true;
    }
    return false;
}

} // namespace

/*
 * ReadSst --
 *	Reads the temperature climatology of `path` into *grid.  The
 *	variable is `variable` when given, else the first with standard_name
 *	sea_surface_temperature, else the first named or long-named like SST.
 *	It must have a latitude and a longitude axis and 12 steps along its
 *	time axis; other dimensions must have length 1.  Values are
 *	unpacked, missing ones become NaN, and all are converted to degrees
 *	Celsius.  Returns false with a message naming the file in *err;
 *	*warning receives a note that does not stop the run.
 */
bool
ReadSst(const std::string &path, const std::string &variable, SstGrid *grid,
        std::string *err, std::string *warning)
{
    NcFile file;
    if (!OpenFile(path, &file, err)) {
        return false;
    }
    int nc = file.id;
    grid->path = path;
    grid->global = GlobalAttributes(nc);

    int var = -1;
    if (!variable.empty()) {
        if (nc_inq_varid(nc, variable.c_str(), &var) != NC_NOERR) {
            *err = path + ": no variable named " + variable;
            return false;
        }
    } else {
        int nvars = 0;
        nc_inq_nvars(nc, &nvars);
        for (int pass = 0; pass < 3 && var < 0; pass++) {
            for (int v = 0; v < nvars && var < 0; v++) {
                if (!IsCoordinateVariable(nc, v) && LooksLikeSst(nc, v, pass)) {
                    var = v;
                }
            }
        }
        if (var < 0) {
            *err = path + ": no sea-surface temperature variable (none has "
                "standard_name sea_surface_temperature or a name or "
                "long_name like SST); name one with --variable";
            return false;
        }
    }
    grid->variable = VarName(nc, var);
    grid->longName = TextAttribute(nc, var, "long_name").value_or("");
    grid->units = TextAttribute(nc, var, "units").value_or("");
    const std::string &vn = grid->variable;

    std::vector<Dim> dims = VariableDims(nc, var);
    int latDim = FindRole(dims, Role::Lat);
    int lonDim = FindRole(dims, Role::Lon);
    if (latDim < 0) {
        *err = path + ": variable " + vn + " has no latitude axis (no "
            "dimension whose coordinates have units degrees_north)";
        return false;
    }
    if (lonDim < 0) {
        *err = path + ": variable " + vn + " has no longitude axis (no "
            "dimension whose coordinates have units degrees_east)";
        return false;
    }
    int timeDim = FindRole(dims, Role::Time);
    if (timeDim < 0) {
        for (size_t d = 0; d < dims.size(); d++) {
            if (static_cast<int>(d) != latDim && static_cast<int>(d) != lonDim
                    && dims[d].length != 1) {
                timeDim = static_cast<int>(d);
                break;
            }
        }
    }
    size_t steps = timeDim < 0 ? 1 : dims[timeDim].length;
    if (steps != kMonths) {
        *err = path + ": variable " + vn + " has " + std::to_string(steps)
            + (timeDim < 0 ? " time step (no time axis)"
                           : " steps along its time axis "
                             + dims[timeDim].name)
            + "; 12 monthly steps are needed";
        return false;
    }
    for (size_t d = 0; d < dims.size(); d++) {
        int di = static_cast<int>(d);
        if (di != latDim && di != lonDim && di != timeDim
                && dims[d].length != 1) {
            *err = path + ": variable " + vn + " has a dimension "
                + dims[d].name + " of length "
                + std::to_string(dims[d].length)
                + " besides time, latitude and longitude; only dimensions "
                  "of length 1 can be left over";
            return false;
        }
    }
    if (!ReadAxis(nc, dims[latDim], false, &grid->lat, path, err)
            || !ReadAxis(nc, dims[lonDim], true, &grid->lon, path, err)) {
        return false;
    }
    if (dims[timeDim].coordVar >= 0) {
        int tv = dims[timeDim].coordVar;
        grid->timeName = dims[timeDim].name;
        grid->timeUnits = TextAttribute(nc, tv, "units").value_or("");
        std::vector<double> t(kMonths);
        if (nc_get_var_double(nc, tv, t.data()) == NC_NOERR) {
            grid->timeFirst = t.front();
            grid->timeLast = t.back();
        }
    }

    double factor, base;
    if (!TemperatureUnits(grid->units, &factor, &base, &grid->conversion)) {
        *err = path + ": units \"" + grid->units + "\" of variable " + vn
            + " are not a temperature unit (Celsius, Kelvin or Fahrenheit)";
        return false;
    }
    if (grid->units.empty()) {
        *warning = path + ": variable " + vn
            + " has no units; its values are taken as degrees Celsius";
    }

    size_t total = 1;
    std::vector<size_t> stride(dims.size());
    for (size_t d = dims.size(); d-- > 0;) {
        stride[d] = total;
        total *= dims[d].length;
    }
    std::vector<float> raw(total);
    int status = nc_get_var_float(nc, var, raw.data());
    if (status != NC_NOERR) {
        *err = path + ": cannot read variable " + vn + ": "
            + nc_strerror(status);
        return false;
    }
    Unpacker unpack = MakeUnpacker(nc, var);
    grid->packed = unpack.packed;

    size_t nlat = grid->lat.value.size(), nlon = grid->lon.value.size();
    grid->value.assign(kMonths * nlat * nlon, std::nanf(""));
    grid->everValid.assign(nlat * nlon, 0);
    grid->validCells = 0;
    for (int m = 0; m < kMonths; m++) {
        for (size_t i = 0; i < nlat; i++) {
            size_t rowBase = m * stride[timeDim]
                + grid->lat.sourceIndex[i] * stride[latDim];
            for (size_t j = 0; j < nlon; j++) {
                double v = unpack(raw[rowBase
                    + grid->lon.sourceIndex[j] * stride[lonDim]]);
                if (std::isnan(v)) {
                    continue;
                }
                grid->value[grid->Cell(m, i, j)] =
                    static_cast<float>((v - base) * factor);
                grid->everValid[i * nlon + j] = 1;
                grid->validCells++;
            }
        }
    }
    if (grid->validCells == 0) {
        *err = path + ": variable " + vn + " has no value anywhere (every "
            "cell of every month is missing)";
        return false;
    }
    return true;
}

/*
 * ReadRelief --
 *	Reads the relief grid of `path` into a land mask: 1 where the relief
 *	is above 0, 0 where it is at or below 0 or missing.  The variable is
 *	`variable` when given, else one named or long-named like relief,
 *	elevation, topography or altitude, else the only variable with a
 *	latitude and a longitude axis.  Reads a block of rows at a time to
 *	keep memory low.  Returns false with a message naming the file.
 */
bool
ReadRelief(const std::string &path, const std::string &variable,
           ReliefMask *mask, std::string *err)
{
    NcFile file;
    if (!OpenFile(path, &file, err)) {
        return false;
    }
    int nc = file.id;
    mask->path = path;
    mask->global = GlobalAttributes(nc);

    int var = -1;
    if (!variable.empty()) {
        if (nc_inq_varid(nc, variable.c_str(), &var) != NC_NOERR) {
            *err = path + ": no variable named " + variable;
            return false;
        }
    } else {
        int nvars = 0, gridded = -1, griddedCount = 0;
        nc_inq_nvars(nc, &nvars);
        for (int v = 0; v < nvars && var < 0; v++) {
            if (IsCoordinateVariable(nc, v)) {
                continue;
            }
            std::vector<Dim> dims = VariableDims(nc, v);
            if (FindRole(dims, Role::Lat) < 0 || FindRole(dims, Role::Lon) < 0) {
                continue;
            }
            gridded = v;
            griddedCount++;
            std::string text = Lower(VarName(nc, v) + " "
                + TextAttribute(nc, v, "long_name").value_or("") + " "
                + TextAttribute(nc, v, "standard_name").value_or(""));
            for (const char *word : {"rose", "relief", "elev", "topo",
                                     "altitude", "height"}) {
                if (text.find(word) != std::string::npos) {
                    var = v;
                }
            }
        }
        if (var < 0 && griddedCount == 1) {
            var = gridded;
        }
        if (var < 0) {
            *err = path + ": no relief variable (none named like relief, "
                "elevation or topography); name one with --relief-variable";
            return false;
        }
    }
    mask->variable = VarName(nc, var);
    mask->units = TextAttribute(nc, var, "units").value_or("");
    const std::string &vn = mask->variable;

    std::vector<Dim> dims = VariableDims(nc, var);
    int latDim = FindRole(dims, Role::Lat);
    int lonDim = FindRole(dims, Role::Lon);
    if (latDim < 0 || lonDim < 0) {
        *err = path + ": variable " + vn + " has no "
            + (latDim < 0 ? "latitude axis (no dimension whose coordinates "
                            "have units degrees_north)"
                          : "longitude axis (no dimension whose coordinates "
                            "have units degrees_east)");
        return false;
    }
    for (size_t d = 0; d < dims.size(); d++) {
        int di = static_cast<int>(d);
        if (di != latDim && di != lonDim && dims[d].length != 1) {
            *err = path + ": relief variable " + vn + " has a dimension "
                + dims[d].name + " of length "
                + std::to_string(dims[d].length)
                + " besides latitude and longitude";
            return false;
        }
    }
    if (!ReadAxis(nc, dims[latDim], false, &mask->lat, path, err)
            || !ReadAxis(nc, dims[lonDim], true, &mask->lon, path, err)) {
        return false;
    }
    Unpacker unpack = MakeUnpacker(nc, var);

    /* Where each file index lands on the sorted axes (-1: dropped). */
    size_t nlat = mask->lat.value.size(), nlon = mask->lon.value.size();
    std::vector<long> latOf(dims[latDim].length, -1), lonOf(dims[lonDim].length, -1);
    for (size_t i = 0; i < nlat; i++) {
        latOf[mask->lat.sourceIndex[i]] = static_cast<long>(i);
    }
    for (size_t j = 0; j < nlon; j++) {
        lonOf[mask->lon.sourceIndex[j]] = static_cast<long>(j);
    }
    mask->land.assign(nlat * nlon, 0);

    /* Blocks along whichever of the two axes comes first in the file. */
    int outer = std::min(latDim, lonDim), inner = std::max(latDim, lonDim);
    size_t outerLen = dims[outer].length, innerLen = dims[inner].length;
    size_t block = std::max<size_t>(1, (1u << 22) / innerLen);
    std::vector<size_t> start(dims.size(), 0), count(dims.size(), 1);
    count[inner] = innerLen;
    std::vector<float> buf;
    for (size_t o = 0; o < outerLen; o += block) {
        size_t n = std::min(block, outerLen - o);
        start[outer] = o;
        count[outer] = n;
        buf.resize(n * innerLen);
        int status = nc_get_vara_float(nc, var, start.data(), count.data(),
                                       buf.data());
        if (status != NC_NOERR) {
            *err = path + ": cannot read variable " + vn + ": "
                + nc_strerror(status);
            return false;
        }
        for (size_t a = 0; a < n; a++) {
            for (size_t b = 0; b < innerLen; b++) {
                size_t li = outer == latDim ? o + a : b;
                size_t lj = outer == latDim ? b : o + a;
                if (latOf[li] < 0 || lonOf[lj] < 0) {
                    continue;
                }
                double v = unpack(buf[a * innerLen + b]);
                if (v > 0) {
                    mask->land[latOf[li] * nlon + lonOf[lj]] = kLand;
                }
            }
        }
    }
    return true;
}

} // namespace maps
