/*
 * cmdtext_win.cc --
 *
 *	The words of the command line as Tcl text, on Windows. The words
 *	come in UTF-8 (Et_ProcessInit takes them from the wide command
 *	line), and Tcl opens files through the wide API, so every name
 *	has Tcl text that reaches it: the --data directory is reached by
 *	its own name.
 */

#include <string>

#include <tcl.h>

#include "cmdtext.h"

/*
 *----------------------------------------------------------------------
 *
 * Et_ArgText --
 *
 *	Reads a word in UTF-8 as Tcl text.
 *
 * Results:
 *	The text, in Tcl's internal form.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

std::string
Et_ArgText(const char *bytes)
{
    Tcl_Encoding utf8 = Tcl_GetEncoding(NULL, "utf-8");
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(utf8, bytes, -1, &ds);
    std::string text(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    Tcl_FreeEncoding(utf8);
    return text;
}

/*
 *----------------------------------------------------------------------
 *
 * Et_DataPath --
 *
 *	The path by which the scripts reach the --data directory: its
 *	name.
 *
 * Results:
 *	true, with *path set to name.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Et_DataPath(const char *, const std::string &name, std::string *path)
{
    *path = name;
    return true;
}
