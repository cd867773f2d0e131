/*
 * args.cc --
 *
 *	The command line of the converter on Windows in UTF-8: the C
 *	runtime's argv is in the ANSI code page, which mangles names
 *	outside it, so the arguments are read again from the wide command
 *	line.
 */

#include "win/posix.h"

#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

/*
 *----------------------------------------------------------------------
 *
 * marlume_utf8_args --
 *
 *	Replaces *argc and *argv by the wide command line's arguments in
 *	UTF-8.  Leaves them when the command line cannot be read.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	The new arguments live until the process ends.
 *
 *----------------------------------------------------------------------
 */

void
marlume_utf8_args(int *argc, char ***argv)
{
    int n = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) {
	return;
    }
    static std::vector<std::string> words;
    static std::vector<char *> pointers;
    for (int k = 0; k < n; k++) {
	words.push_back(marlume_utf8(wide[k]));
    }
    LocalFree(wide);
    for (std::string &w : words) {
	pointers.push_back(&w[0]);
    }
    pointers.push_back(nullptr);
    *argc = n;
    *argv = pointers.data();
}
