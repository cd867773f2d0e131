/*
 * compact.h --
 *
 *	Compaction of Tcl script text for the built-in file table.
 */

#ifndef MARLUME_COMPACT_H
#define MARLUME_COMPACT_H

#include <string>
#include <string_view>

/*
 * Returns the compacted form of a script: leading blanks and tabs
 * removed, empty lines and comment lines whose "#" is not followed by an
 * ASCII letter dropped, continuation lines kept unchanged, every stored
 * line ending in one line feed.
 */
std::string CompactScript(std::string_view text);

#endif
