/*
 * nativepath.h --
 *
 *	The bytes by which the system knows a file that a script names.
 *	The native commands open files themselves, so they turn the
 *	script's text back into the system's form as it stands: Tcl's own
 *	normalisation resolves links, and a --data directory reached
 *	through /proc/self/fd must not be resolved back to a name that Tcl
 *	cannot write. On Linux the bytes are the system encoding's; on
 *	Windows UTF-8, which fileio_win.cc opens through the wide API
 *	(fileio_unix.cc, fileio_win.cc).
 */

#ifndef MARLUME_NATIVEPATH_H
#define MARLUME_NATIVEPATH_H

#include <tcl.h>

#include <string>

/*
 * The file name that name's text stands for, without normalisation; with
 * absolute set, a relative name is put under the working directory.
 */
std::string Et_NativeFileName(Tcl_Obj *name, bool absolute);

#endif /* MARLUME_NATIVEPATH_H */
