/*
 * helpplaces_win.cc --
 *
 *	The places that --help names on Windows: the cache of converted
 *	sets and the user's and the unpacked set, as
 *	scripts/viewer/platform.tcl finds them.
 */

#include "launcher.h"

const char Et_HelpCachePlace[] =
    "(kept in %LOCALAPPDATA%\\marlume\\sets) and shows it as --data would.\n";

const char Et_HelpSetPlaces[] =
    "  4. %LOCALAPPDATA%\\marlume\\data\\CODE (help files in its doc)\n"
    "  5. data\\CODE beside marlume.exe (help files in doc beside it)\n";
