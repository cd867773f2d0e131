/*
 * internal.h --
 *
 *	What the files of the input stage share among themselves and show
 *	no other stage: netCDF access (netcdf.cc), the check of a classic
 *	header before the library reads it (classic_header.cc), the bounds
 *	of what a header may declare (bounds.cc), unit spellings
 *	(units.cc), the roles of a variable's dimensions and its axes
 *	(coords.cc), opening a grid variable (variable.cc), the merge
 *	along ERA5's expver (expver.cc), month-of-year coordinates
 *	(months.cc) and the program's own directory (progdir.cc, on
 *	Windows progdir_win.cc).
 */

#ifndef MARLUME_MAPS_INPUT_INTERNAL_H
#define MARLUME_MAPS_INPUT_INTERNAL_H

#include "input/input.h"

#include <netcdf.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maps {

/* progdir.cc, progdir_win.cc */
std::string ProgramDir();

/* Limits of what the reader reads from a header (see maps/README.md). */
constexpr size_t kMostSteps = 1000000;  /* time steps of a file */
constexpr size_t kMostLevels = 100000;  /* levels of a depth axis */
constexpr size_t kMostAttributeValues = 1 << 20; /* of an attribute */
constexpr size_t kMostGridValues = 1 << 24; /* of a latitude or longitude */

/*
 * An open netCDF file and a descriptor of the same file with its status
 * at open; both closed when the object goes unless released.
 */
struct NcFile {
    int id = -1;
    int fd = -1;
    struct stat opened {};

    ~NcFile() {
	if (id >= 0) {
	    nc_close(id);
	}
	if (fd >= 0) {
	    close(fd);
	}
    }
    void Release(GridVariable *g) {
	g->nc = id;
	g->fd = fd;
	g->opened = opened;
	id = fd = -1;
    }
};

/* netcdf.cc */
std::optional<std::string> TextAttribute(int nc, int var, const char *name);
std::vector<double> NumberAttribute(int nc, int var, const char *name);
std::string NcFailure(const std::string &path, const std::string &what,
	int status);
bool VarName(int nc, int var, std::string *name);
std::string VarName(int nc, int var);
bool GlobalAttributes(int nc, const std::string &path,
	std::vector<Attribute> *list, std::string *err);
bool OpenFile(const std::string &path, NcFile *file, std::string *err);
Unpacker MakeUnpacker(int nc, int var, nc_type type);
bool RawMissing(const Unpacker &u, float raw);

/* expver.cc */
bool ReadMergedBand(const GridVariable &v, std::vector<size_t> *start,
	const std::vector<size_t> &edge, std::vector<float> *values,
	std::string *err);

/* months.cc */
bool MonthCoordinate(int nc, int coord, size_t length,
	std::vector<StepTime> *times);

/* classic_header.cc */
bool CheckClassicHeader(int fd, uint64_t length, const std::string &path,
	std::string *err);

/* units.cc */
std::string Lower(std::string_view text);
std::string FoldUnits(std::string_view text);
bool TemperatureUnits(const std::string &units, double *factor, double *base,
	std::string *how);
double DepthMetres(const std::string &units);

/* What a dimension of a data variable stands for. */
enum class Role { Other, Lat, Lon, Time, Depth };

/* One dimension of a data variable: its name, length, role and the
 * variable that holds its coordinates (-1: none). */
struct Dim {
    std::string name;
    size_t length = 0;
    Role role = Role::Other;
    int coordVar = -1;
};

/* bounds.cc */
bool CheckAttributeSizes(int nc, const std::string &path, std::string *err);
bool CheckTimeLength(const GridVariable &g, const Dim &dim, std::string *err);
bool CheckDepthLength(const GridVariable &g, const Dim &dim, std::string *err);
bool CheckGridLength(const GridVariable &g, const Dim &dim, bool isLongitude,
	std::string *err);
bool CheckPacking(const GridVariable &g, std::string *err);

/* coords.cc */
Role CoordinateRole(int nc, int coord);
bool VariableDims(int nc, int var, const std::string &path,
	std::vector<Dim> *dims, std::string *err);
int FindRole(const std::vector<Dim> &dims, Role role);
bool CurvilinearCoordinates(int nc, int var, std::string *name);
bool ReadAxis(int nc, const Dim &dim, bool isLongitude, Axis *axis,
	const std::string &path, std::string *err);

/* Which variable a reader looks for. */
enum class Kind { Temperature, Relief };

/* variable.cc */
bool OpenGrid(const std::string &path, const std::string &named, Kind kind,
	GridVariable *g, std::vector<Dim> *dims, std::string *err);

} // namespace maps

#endif /* MARLUME_MAPS_INPUT_INTERNAL_H */
