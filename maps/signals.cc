/*
 * signals.cc --
 *
 *	The signal handling of a run: the handler, what it works on, and
 *	the guard that installs it for the length of a run.
 */

#include "signals.h"

#include <cstdio>
#include <unistd.h>

#include <atomic>

namespace maps {

namespace {

/*
 * What the handler works on: the number of the first signal caught once
 * signals are deferred, whether they are, and the lock file to remove
 * when a signal ends the run at once.
 */
std::atomic<int> interrupted{0};
std::atomic<bool> deferSignals{false};
std::atomic<const char *> lockFile{nullptr};
std::atomic<int> lockDir{-1};
static_assert(std::atomic<int>::is_always_lock_free
		&& std::atomic<bool>::is_always_lock_free
		&& std::atomic<const char *>::is_always_lock_free,
	"the signal handler's state is used from a signal handler");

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
    if (!deferSignals) {
	if (const char *lock = lockFile) {
	    unlinkat(lockDir, lock, 0);
	}
	signal(sig, SIG_DFL);
	raise(sig);
	return;
    }
    int none = 0;
    interrupted.compare_exchange_strong(none, sig);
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
 * SetLockFile --
 *
 *	Names the lock file that a signal before DeferSignals removes:
 *	`name` in the directory `dirFd`.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Sets the handler's lock file; `name` and `dirFd` must stay valid
 *	until the run ends.
 *
 *----------------------------------------------------------------------
 */

void
SetLockFile(int dirFd, const char *name)
{
    lockDir = dirFd;
    lockFile = name;
}

/*
 *----------------------------------------------------------------------
 *
 * DeferSignals --
 *
 *	From now on a caught signal is only recorded.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes what the handler does.
 *
 *----------------------------------------------------------------------
 */

void
DeferSignals()
{
    deferSignals = true;
}

/*
 *----------------------------------------------------------------------
 *
 * InterruptSignal --
 *
 *	Tells which signal was recorded.
 *
 * Results:
 *	The number of the first signal caught after DeferSignals, or 0.
 *
 * Side effects:
 *	None.
 *
 *----------------------------------------------------------------------
 */

int
InterruptSignal()
{
    return interrupted;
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
    int sig = interrupted;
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
