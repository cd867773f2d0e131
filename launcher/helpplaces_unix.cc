/*
 * helpplaces_unix.cc --
 *
 *	The places that --help names on Linux: the cache of converted sets
 *	and the user's and the installed set, as scripts/viewer/platform.tcl
 *	finds them.
 */

#include "launcher.h"

const char Et_HelpCachePlace[] =
    "(kept in $XDG_CACHE_HOME/marlume/sets, ~/.cache/marlume/sets by\n"
    "default) and shows it as --data would.\n";

const char Et_HelpSetPlaces[] =
    "  4. $XDG_DATA_HOME/marlume/data/CODE, by default\n"
    "     ~/.local/share/marlume/data/CODE (help files in its doc)\n"
    "  5. ../share/marlume/data/CODE from the directory that holds the\n"
    "     executable, links resolved (help files in ../share/marlume/doc)\n";
