/*
 * cmdline.cc --
 *
 *	The command line handed to the scripts: the words, the program's
 *	options' values. How a word of the system becomes Tcl text, and
 *	by which path the scripts reach the --data directory, depends on
 *	the platform (cmdtext_unix.cc, cmdtext_win.cc).
 */

#include <string>
#include <vector>

#include "cmdtext.h"
#include "launcher.h"


/*
 *----------------------------------------------------------------------
 *
 * Et_SetCommandLine --
 *
 *	Hands the command line to the scripts, each word read as
 *	Et_ArgText reads it (in the system encoding on Linux): argv (the words after argv[0], as a list), argc (their
 *	number), argv0; option_data (the path by which the --data directory
 *	is reached, see Et_DataPath), option_data_name (its name as text, for
 *	messages), option_region, option_zoom and option_compare (the
 *	--compare directory, read as the words are), each empty when
 *	the option was not given. Must run after Tcl_FindExecutable, which sets the system
 *	encoding.
 *
 * Results:
 *	TCL_OK; TCL_ERROR, with a message on standard error, when the
 *	--data directory cannot be reached.
 *
 * Side effects:
 *	Sets those global variables of interp; may open the --data
 *	directory for the life of the process.
 *
 *----------------------------------------------------------------------
 */

extern "C" int
Et_SetCommandLine(Tcl_Interp *interp, const Et_Options *opts)
{
    std::vector<std::string> words;
    for (int i = 1; i < opts->argc; i++) {
	words.push_back(Et_ArgText(opts->argv[i]));
    }
    std::vector<const char *> pointers;
    for (const std::string &w : words) {
	pointers.push_back(w.c_str());
    }
    char *args = Tcl_Merge((int) pointers.size(), pointers.data());
    Tcl_SetVar(interp, "argv", args, TCL_GLOBAL_ONLY);
    Tcl_Free(args);
    Tcl_SetVar(interp, "argc", std::to_string(words.size()).c_str(),
	    TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", Et_ArgText(opts->argv[0]).c_str(),
	    TCL_GLOBAL_ONLY);

    std::string name, path;
    if (opts->dataDir != NULL) {
	name = Et_ArgText(opts->dataDir);
	if (!Et_DataPath(opts->dataDir, name, &path)) {
	    return TCL_ERROR;
	}
    }
    Tcl_SetVar(interp, "option_data", path.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "option_data_name", name.c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "option_region", opts->region ? opts->region : "",
	    TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "option_compare",
	    opts->compareDir ? Et_ArgText(opts->compareDir).c_str() : "",
	    TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "option_zoom",
	    opts->zoom ? std::to_string(opts->zoom).c_str() : "",
	    TCL_GLOBAL_ONLY);
    return TCL_OK;
}
