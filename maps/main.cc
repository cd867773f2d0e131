/*
 * main.cc --
 *
 *	marlume-maps: turns a monthly sea-surface temperature climatology in
 *	netCDF into the viewer's map set, twelve 512 by 512 GIF maps for
 *	each of the nine ocean regions, with the legend image and the
 *	documentation text.  The program reads its command line
 *	(options.cc), runs the conversion (convert.cc) and ends with its
 *	exit status, or by the signal that stopped the run.
 */

#include "convert.h"
#include "partial.h"
#include "signals.h"

#include <cstdio>
#include <new>

/*
 *----------------------------------------------------------------------
 *
 * main --
 *
 *	Runs marlume-maps.
 *
 * Results:
 *	The exit status: 0 when the set was made, 1 when the run failed,
 *	2 for wrong usage, 3 when another run writes into the output.
 *
 * Side effects:
 *	Makes the map set.  A run stopped by a signal ends by that signal
 *	once it has cleaned up, so that the caller sees it (a shell stops
 *	its loop on SIGINT, and reports 128 + N); a set once committed
 *	stays so, and its run ends with 0.
 *
 *----------------------------------------------------------------------
 */

int
main(int argc, char **argv)
{
#ifdef _WIN32
    marlume_utf8_args(&argc, &argv);
#endif
    maps::Options opts;
    bool stop;
    int status = maps::ParseOptions(argc, argv, &opts, &stop);
    if (stop) {
	return status;
    }
    std::string err;
    if (!maps::ResolvePartials(&opts, &err)) {
	std::fprintf(stderr, "%s: %s\n", maps::kProgram, err.c_str());
	return maps::kExitFailure;
    }
    try {
	status = opts.recover ? maps::Recover(opts)
		: opts.partial.empty()
		? maps::Convert(opts)
		: maps::WritePartial(opts,
			  std::vector<std::string>(argv, argv + argc));
    } catch (const std::bad_alloc &) {
	std::fprintf(stderr, "%s: out of memory; nothing written\n",
		maps::kProgram);
	status = maps::kExitFailure;
    }
    int sig = maps::InterruptSignal();
    if (status != maps::kExitOk && sig != 0) {
	maps::EndBySignal(sig);
	return maps::kExitSignal + sig;
    }
    return status;
}
