/*
 * ncload_win.cc --
 *
 *	The netCDF library on Windows, loaded when the first value set is
 *	read rather than linked (as ncload.cc does on Linux): netcdf.dll,
 *	from the executable's directory or the system's search path. Only
 *	the functions the reader uses are looked up; their types come from
 *	netcdf.h. Without the library a value set cannot be read, and the
 *	reason says so; the maps do not need it.
 */

#include <stddef.h>

#include <windows.h>

#include "ncload.h"

#ifndef MARLUME_NETCDF_SONAME
#error "MARLUME_NETCDF_SONAME must name the netCDF library to load"
#endif

/* Where each entry point goes in the record, by name. */
#define ENTRY(field, symbol) {#symbol, offsetof(NetcdfLibrary, field)}
static const struct {
    const char *symbol;
    size_t offset;
} entryTable[] = {
    ENTRY(open, nc_open),
    ENTRY(close, nc_close),
    ENTRY(strerror, nc_strerror),
    ENTRY(inqFormat, nc_inq_format),
    ENTRY(inqVarid, nc_inq_varid),
    ENTRY(inqVartype, nc_inq_vartype),
    ENTRY(inqVarndims, nc_inq_varndims),
    ENTRY(inqVardimid, nc_inq_vardimid),
    ENTRY(inqDimlen, nc_inq_dimlen),
    ENTRY(inqDimname, nc_inq_dimname),
    ENTRY(inqAtt, nc_inq_att),
    ENTRY(getAttDouble, nc_get_att_double),
    ENTRY(getAttText, nc_get_att_text),
    ENTRY(getVarShort, nc_get_var_short),
    ENTRY(getVarSchar, nc_get_var_schar),
    ENTRY(getVarDouble, nc_get_var_double),
};
#undef ENTRY

/*
 *----------------------------------------------------------------------
 *
 * NetcdfLoad --
 *
 *	Loads netcdf.dll and looks up the entry points of the reader.
 *
 * Results:
 *	The library's record, or NULL with the reason in *error.
 *
 * Side effects:
 *	Maps the library and those it depends on into the process; the
 *	record is the caller's, to be released with NetcdfUnload.
 *
 *----------------------------------------------------------------------
 */

NetcdfLibrary *
NetcdfLoad(std::string *error)
{
    HMODULE handle = LoadLibraryExA(MARLUME_NETCDF_SONAME, NULL,
	    LOAD_LIBRARY_SEARCH_APPLICATION_DIR
		    | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle == NULL) {
	*error = std::string("cannot load the netCDF library: ")
		+ MARLUME_NETCDF_SONAME + " (error "
		+ std::to_string((unsigned long) GetLastError()) + ")";
	return NULL;
    }
    NetcdfLibrary *lib = new NetcdfLibrary();
    lib->handle = (void *) handle;
    for (const auto &entry : entryTable) {
	FARPROC address = GetProcAddress(handle, entry.symbol);
	if (!address) {
	    *error = std::string("the netCDF library ") + MARLUME_NETCDF_SONAME
		    + " has no " + entry.symbol;
	    NetcdfUnload(lib);
	    return NULL;
	}
	*(void **) ((char *) lib + entry.offset) = (void *) address;
    }
    return lib;
}

/*
 *----------------------------------------------------------------------
 *
 * NetcdfUnload --
 *
 *	Releases a record of NetcdfLoad. The library itself stays mapped:
 *	HDF5 keeps process-wide state and exit handlers of its own.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Frees the record; nothing when lib is NULL.
 *
 *----------------------------------------------------------------------
 */

void
NetcdfUnload(NetcdfLibrary *lib)
{
    delete lib;
}
