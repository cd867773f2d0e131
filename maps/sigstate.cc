/*
 * sigstate.cc --
 *
 *	What the run's signal handlers work on, on every platform: the
 *	number of the first signal caught once signals are deferred,
 *	whether they are, and the lock file to remove when a signal ends
 *	the run at once.  The handlers (signals.cc, signals_win.cc) and
 *	the run reach it only through these functions, each safe to call
 *	from a signal handler.
 */

#include "signals.h"

#include <unistd.h>

#include <atomic>

namespace maps {

namespace {

std::atomic<int> interrupted{0};
std::atomic<bool> deferSignals{false};
std::atomic<const char *> lockFile{nullptr};
std::atomic<int> lockDir{-1};
static_assert(std::atomic<int>::is_always_lock_free
		&& std::atomic<bool>::is_always_lock_free
		&& std::atomic<const char *>::is_always_lock_free,
	"the signal handler's state is used from a signal handler");

} // namespace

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
 * DeferSignals, SignalsDeferred --
 *
 *	From DeferSignals on, a caught signal is only recorded;
 *	SignalsDeferred tells whether that time has come.
 *
 * Results:
 *	SignalsDeferred: true after DeferSignals.
 *
 * Side effects:
 *	DeferSignals changes what the handler does.
 *
 *----------------------------------------------------------------------
 */

void
DeferSignals()
{
    deferSignals = true;
}

bool
SignalsDeferred()
{
    return deferSignals;
}

/*
 *----------------------------------------------------------------------
 *
 * RemoveLockFile --
 *
 *	Removes the lock file named by SetLockFile, if there is one, for
 *	a signal that ends the run at once.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	May remove the lock file.
 *
 *----------------------------------------------------------------------
 */

void
RemoveLockFile()
{
    if (const char *lock = lockFile) {
	unlinkat(lockDir, lock, 0);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * RecordSignal, InterruptSignal --
 *
 *	RecordSignal records `sig` unless a signal is recorded already;
 *	InterruptSignal tells which one was.
 *
 * Results:
 *	InterruptSignal: the number of the first signal recorded, or 0.
 *
 * Side effects:
 *	RecordSignal may set the recorded signal.
 *
 *----------------------------------------------------------------------
 */

void
RecordSignal(int sig)
{
    int none = 0;
    interrupted.compare_exchange_strong(none, sig);
}

int
InterruptSignal()
{
    return interrupted;
}

} // namespace maps
