/*
 * options.cc --
 *
 *	The program's own command-line options, read before Tcl starts so
 *	that --help and --version work without a display and a bad option
 *	never opens a window:
 *
 *	    marlume [--data DIR] [--region CODE] [--compare DIR] [--help]
 *		    [--version] [--] [ARG...]
 *
 *	The options are taken out of the command line; the other words are
 *	left, in their order, for the scripts' argv. "--" ends the options,
 *	so that words after it may begin with "-"; so does a word that names
 *	a regular file (marlume FILE.nc [marlume-maps options]), whose
 *	options are the map converter's.
 */

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "fileio.h"
#include "launcher.h"
/* The nine regions, in the order of the region dialog: the table the
 * map converter draws the maps with. */
#include "core/tables.h"

#ifndef MARLUME_VERSION
#error "MARLUME_VERSION must give the program's version"
#endif

namespace {

const char usageLine[] =
    "Usage: marlume [--data DIR] [--region CODE] [--help] [--version] [--] [ARG...]\n";

const char helpBody[] =
    "Shows monthly climatological maps of sea-surface temperature.\n"
    "\n"
    "Options:\n"
    "  --data DIR      show the map set in DIR and no other: the maps in\n"
    "                  DIR/data/CODE, the legend and documentation in DIR/doc\n"
    "  --region CODE   load region CODE at once, without the region dialog\n"
    "  --zoom N        show the map N times enlarged (1 to 4); by default\n"
    "                  chosen from the screen's density\n"
    "  --compare DIR   compare the set shown with the map set in DIR (its\n"
    "                  maps in DIR/data/CODE, values.nc beside them)\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "  --              end of the options: the words after it go to the\n"
    "                  scripts even when they begin with \"-\"\n"
    "Other words (ARG...) go to the scripts in argv.\n"
    "\n"
    "marlume FILE.nc [marlume-maps options] converts FILE.nc into a map set\n";

/* Then Et_HelpCachePlace, the platform's (helpplaces_*.cc). */
const char helpRegions[] =
    "\n"
    "Regions (CODE):\n";

const char helpTail[] =
    "\n"
    "The maps of a region come from the first of these places that holds\n"
    "its January map (m_janCODE.gif); the legend and documentation come\n"
    "from that same place:\n"
    "  1. DIR/data/CODE, with --data DIR (help files in DIR/doc), alone\n"
    "  2. data/CODE, ../data/CODE, CODE, relative to the working directory\n"
    "     (help files in doc, ../doc or the working directory)\n"
    "  3. $MARLUME_DATA/data/CODE (help files in $MARLUME_DATA/doc)\n";

/* Then Et_HelpSetPlaces, the platform's places 4 and 5. */
const char helpStatus[] =
    "\n"
    "Exit status: 0 when the program ends normally, 1 when it cannot start\n"
    "or cannot load the maps, 2 for a command-line error.\n";

/*
 * PrintHelp --
 *	Writes the help text to standard output.
 */
void
PrintHelp()
{
    fputs(usageLine, stdout);
    fputs(helpBody, stdout);
    fputs(Et_HelpCachePlace, stdout);
    fputs(helpRegions, stdout);
    for (const maps::Region &r : maps::kRegions) {
	printf("  %-5s %s\n", r.code, r.name);
    }
    fputs(helpTail, stdout);
    fputs(Et_HelpSetPlaces, stdout);
    fputs(helpStatus, stdout);
}

/*
 *----------------------------------------------------------------------
 *
 * OutputDone --
 *
 *	Ends the output of --help or --version: flushes standard output
 *	and tells whether everything written to it arrived (a full disk, a
 *	closed descriptor). what names the text in the message.
 *
 * Results:
 *	The exit status: 0, or 1 after a failed write.
 *
 * Side effects:
 *	On failure, "marlume: cannot write the WHAT: REASON" on standard
 *	error.
 *
 *----------------------------------------------------------------------
 */

int
OutputDone(const char *what)
{
    if (fflush(stdout) == 0 && !ferror(stdout)) {
	return 0;
    }
    fprintf(stderr, "marlume: cannot write the %s: %s\n", what,
	    strerror(errno));
    return 1;
}

/*
 * UsageError --
 *	Writes the problem, the usage line and a pointer to --help to
 *	standard error.
 * Results:
 *	2, the exit status of a command-line error.
 */
int
UsageError(const char *problem, const char *word)
{
    fprintf(stderr, "marlume: %s%s%s\n", problem, word ? ": " : "",
	    word ? word : "");
    fputs(usageLine, stderr);
    fputs("Try 'marlume --help' for more.\n", stderr);
    return 2;
}

/*
 * IsRegion --
 *	Tells whether code is one of the nine region codes.
 */
bool
IsRegion(const char *code)
{
    for (const maps::Region &r : maps::kRegions) {
	if (strcmp(code, r.code) == 0) return true;
    }
    return false;
}

/*
 * OptionValue --
 *	Recognises option name in argv[*i], as "--name VALUE" or
 *	"--name=VALUE". On a match *value is the value (NULL when the word
 *	was last, with no value after it) and *i is moved past the value.
 * Results:
 *	true when argv[*i] is the option.
 */
bool
OptionValue(const char *name, int argc, char **argv, int *i, const char **value)
{
    const char *word = argv[*i];
    size_t n = strlen(name);
    if (strncmp(word, name, n) != 0) return false;
    if (word[n] == '=') {
	*value = word + n + 1;
	return true;
    }
    if (word[n] != '\0') return false;
    *value = *i + 1 < argc ? argv[++*i] : NULL;
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * Et_ParseOptions --
 *	Reads the program's options from the command line. --help (or -h)
 *	and --version print to standard output; an unknown option, a missing
 *	value, a code not among the nine or a --data or --compare DIR
 *	that is not a directory print the problem and the usage to standard error.
 *	--help and --version act where they stand; later words are not
 *	looked at. Words after one that names a regular file are not
 *	options of the program's (they are the converter's).
 * Results:
 *	-1 when the program is to start; otherwise the exit status (0 after
 *	--help or --version, 1 when their text could not be written, 2
 *	after a command-line error).
 * Side effects:
 *	Fills *opts; the words that are not options are moved down in argv
 *	(argv[0] stays) and opts->argc and opts->argv give them.
 *----------------------------------------------------------------------
 */
extern "C" int
Et_ParseOptions(int argc, char **argv, Et_Options *opts)
{
    opts->dataDir = NULL;
    opts->region = NULL;
    opts->zoom = 0;
    opts->compareDir = NULL;
    opts->argv = argv;
    opts->argc = argc > 0 ? 1 : 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
	const char *word = argv[i];
	const char *value;
	if (optionsEnd || word[0] != '-') {
	    Et_FileInfo st;
	    argv[opts->argc++] = argv[i];
	    /* The converter's options follow a source file. */
	    optionsEnd = optionsEnd
		    || (Et_FileInfoOf(word, &st) == 0
			    && st.kind == ET_FILE_REGULAR);
	} else if (strcmp(word, "--") == 0) {
	    optionsEnd = true;
	} else if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0) {
	    PrintHelp();
	    return OutputDone("help");
	} else if (strcmp(word, "--version") == 0) {
	    printf("marlume %s\n", MARLUME_VERSION);
	    return OutputDone("version");
	} else if (OptionValue("--data", argc, argv, &i, &value)) {
	    Et_FileInfo st;
	    if (value == NULL || *value == '\0') {
		return UsageError("--data needs a directory", NULL);
	    }
	    if (Et_FileInfoOf(value, &st) != 0
		    || st.kind != ET_FILE_DIRECTORY) {
		return UsageError("no such directory for --data", value);
	    }
	    opts->dataDir = value;
	} else if (OptionValue("--compare", argc, argv, &i, &value)) {
	    Et_FileInfo st;
	    if (value == NULL || *value == '\0') {
		return UsageError("--compare needs a directory", NULL);
	    }
	    if (Et_FileInfoOf(value, &st) != 0
		    || st.kind != ET_FILE_DIRECTORY) {
		return UsageError("no such directory for --compare", value);
	    }
	    opts->compareDir = value;
	} else if (OptionValue("--region", argc, argv, &i, &value)) {
	    if (value == NULL) {
		return UsageError("--region needs a region code", NULL);
	    }
	    if (!IsRegion(value)) {
		char problem[96] = "not a region code (";
		size_t n = strlen(problem);
		for (int r = 0; r < maps::kRegionCount; r++) {
		    n += snprintf(problem + n, sizeof problem - n, "%s%s",
			    maps::kRegions[r].code,
			    r + 1 < maps::kRegionCount ? " " : ")");
		    if (n >= sizeof problem) break;
		}
		return UsageError(problem, value);
	    }
	    opts->region = value;
	} else if (OptionValue("--zoom", argc, argv, &i, &value)) {
	    if (value == NULL || value[0] < '1' || value[0] > '4'
		    || value[1] != '\0') {
		return UsageError("--zoom needs 1, 2, 3 or 4", value);
	    }
	    opts->zoom = value[0] - '0';
	} else {
	    return UsageError("unknown option", word);
	}
    }
    if (argc > 0) argv[opts->argc] = NULL;
    return -1;
}
