/*
 * cmdtext.h --
 *
 *	The words of the command line as the scripts get them, one form
 *	per platform (cmdtext_unix.cc, cmdtext_win.cc): a word as Tcl
 *	text, and the path by which the scripts reach the --data
 *	directory.
 */

#ifndef MARLUME_CMDTEXT_H
#define MARLUME_CMDTEXT_H

#include <string>

std::string Et_ArgText(const char *word);
bool Et_DataPath(const char *dir, const std::string &name, std::string *path);

#endif /* MARLUME_CMDTEXT_H */
