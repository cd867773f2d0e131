/*
 * signals.cc --
 *
 *	The signal handling of a run on POSIX systems: the handler and the
 *	guard that installs it for the length of a run.  What the handler
 *	works on is in sigstate.cc.
 */

#include "signals.h"

#include <cstdio>

namespace maps {

namespace {

/* The signals a run catches, with their names for messages. */
constexpr struct {
    int number;
    const char *name;
} kCaughtSignals[] = {
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGPIPE, "SIGPIPE"},
    {SIGTERM, "SIGTERM"},
};

/*
 *----------------------------------------------------------------------
 *
 * OnSignal --
 *
 *	The handler of the caught signals.  Before DeferSignals it
 *	removes the lock file, if the run holds one, and ends the
 *	process by the signal; after, it records the signal unless one
 *	is recorded already.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Ends the process, or sets the recorded signal.
 *
 *----------------------------------------------------------------------
 */

void
OnSignal(int sig)
{
    if (!SignalsDeferred()) {
	RemoveLockFile();
	signal(sig, SIG_DFL);
	raise(sig);
	return;
    }
    RecordSignal(sig);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SignalGuard::Catch --
 *
 *	Routes SIGHUP, SIGINT, SIGPIPE and SIGTERM to OnSignal, but
 *	those ignored when the program started.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes the process's signal handling, saving what it was.
 *
 *----------------------------------------------------------------------
 */

void
SignalGuard::Catch()
{
    static_assert(sizeof(kCaughtSignals) / sizeof(kCaughtSignals[0]) == kCaught,
	    "one saved handler per caught signal");
    for (int k = 0; k < kCaught; k++) {
	struct sigaction act = {};
	act.sa_handler = OnSignal;
	sigemptyset(&act.sa_mask);
	act.sa_flags = SA_RESTART;
	sigaction(kCaughtSignals[k].number, nullptr, &saved_[k]);
	if (saved_[k].sa_handler != SIG_IGN) {
	    sigaction(kCaughtSignals[k].number, &act, nullptr);
	}
    }
    caught_ = true;
}

/*
 *----------------------------------------------------------------------
 *
 * SignalGuard::~SignalGuard --
 *
 *	Gives the caught signals back their handling from before Catch.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes the process's signal handling.
 *
 *----------------------------------------------------------------------
 */

SignalGuard::~SignalGuard()
{
    for (int k = 0; caught_ && k < kCaught; k++) {
	sigaction(kCaughtSignals[k].number, &saved_[k], nullptr);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Interrupted --
 *
 *	Tells whether the run must stop for a recorded signal, in the
 *	form WriteMaps asks it.
 *
 * Results:
 *	true with "interrupted by SIGINT; nothing written" (or the name
 *	of the signal caught) in *why; false when no signal was
 *	recorded.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

bool
Interrupted(std::string *why)
{
    int sig = InterruptSignal();
    if (sig == 0) {
	return false;
    }
    *why = "interrupted; nothing written";
    for (const auto &s : kCaughtSignals) {
	if (s.number == sig) {
	    *why = std::string("interrupted by ") + s.name
		    + "; nothing written";
	}
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * EndBySignal --
 *
 *	Ends the process by the signal `sig`, its output flushed, so that
 *	the caller sees the signal (a shell reports 128 + its number).
 *
 * Results:
 *	None; returns only when the signal does not end the process.
 *
 * Side effects:
 *	Ends the process.
 *
 *----------------------------------------------------------------------
 */

void
EndBySignal(int sig)
{
    signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace maps
