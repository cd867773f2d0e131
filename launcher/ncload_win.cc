/*
 * ncload_win.cc --
 *
 *	The netCDF library on Windows: linked into the executable (static
 *	netCDF-C and HDF5, as the Windows converter has them), since no
 *	shared netCDF comes with Windows. The record that ncload.cc fills
 *	from the loaded library on Linux is filled here with the linked
 *	functions themselves, so the reader is the same on both.
 */

#include "ncload.h"

/*
 *----------------------------------------------------------------------
 *
 * NetcdfLoad --
 *
 *	Gives the reader the entry points of the linked netCDF library.
 *
 * Results:
 *	The library's record; never NULL, *error is left alone.
 *
 * Side effects:
 *	The record is the caller's, to be released with NetcdfUnload.
 *
 *----------------------------------------------------------------------
 */

NetcdfLibrary *
NetcdfLoad(std::string *)
{
    NetcdfLibrary *lib = new NetcdfLibrary();
    lib->handle = NULL;
    lib->open = nc_open;
    lib->close = nc_close;
    lib->strerror = nc_strerror;
    lib->inqFormat = nc_inq_format;
    lib->inqVarid = nc_inq_varid;
    lib->inqVartype = nc_inq_vartype;
    lib->inqVarndims = nc_inq_varndims;
    lib->inqVardimid = nc_inq_vardimid;
    lib->inqDimlen = nc_inq_dimlen;
    lib->inqDimname = nc_inq_dimname;
    lib->inqAtt = nc_inq_att;
    lib->getAttDouble = nc_get_att_double;
    lib->getAttText = nc_get_att_text;
    lib->getVarShort = nc_get_var_short;
    lib->getVarSchar = nc_get_var_schar;
    lib->getVarDouble = nc_get_var_double;
    return lib;
}

/*
 *----------------------------------------------------------------------
 *
 * NetcdfUnload --
 *
 *	Releases a record of NetcdfLoad.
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
