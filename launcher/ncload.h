/*
 * ncload.h --
 *
 *	The entry points of the netCDF library that the value-set reader
 *	calls, looked up when the library is loaded on first use
 *	(ncload.cc), or on Windows the linked library's own (ncload_win.cc).
 *	Their types are the library's own, from netcdf.h.
 */

#ifndef MARLUME_NCLOAD_H
#define MARLUME_NCLOAD_H

#include <netcdf.h>

#include "values.h"

struct NetcdfLibrary {
    void *handle;			/* From dlopen; NULL when linked. */
    decltype(&nc_open) open;
    decltype(&nc_close) close;
    decltype(&nc_strerror) strerror;
    decltype(&nc_inq_format) inqFormat;
    decltype(&nc_inq_varid) inqVarid;
    decltype(&nc_inq_vartype) inqVartype;
    decltype(&nc_inq_varndims) inqVarndims;
    decltype(&nc_inq_vardimid) inqVardimid;
    decltype(&nc_inq_dimlen) inqDimlen;
    decltype(&nc_inq_dimname) inqDimname;
    decltype(&nc_inq_att) inqAtt;
    decltype(&nc_get_att_double) getAttDouble;
    decltype(&nc_get_att_text) getAttText;
    decltype(&nc_get_var_short) getVarShort;
    decltype(&nc_get_var_schar) getVarSchar;
    decltype(&nc_get_var_double) getVarDouble;
};

#endif /* MARLUME_NCLOAD_H */
