/*
 * signals_win.cc --
 *
 *	The signal handling of a run on Windows, where a console program
 *	is stopped by the console's events rather than by signals: Ctrl-C
 *	and Ctrl-Break count as SIGINT, closing the console as SIGHUP, and
 *	a run ends by one with 128 plus that number as its exit status, as
 *	a shell reports a run ended by the signal on Linux.  Windows calls
 *	the handler on a thread of its own.
 */

#include "signals.h"
#include "output/output.h"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace maps {

namespace {

/* The numbers of the signals that the console's events stand for. */
constexpr int kSigHup = 1;
constexpr int kSigInt = 2;

/* The console's events a run answers, with the signals they count as. */
constexpr struct {
    DWORD event;
    int number;
} kCaughtEvents[] = {
    {CTRL_C_EVENT, kSigInt},
    {CTRL_BREAK_EVENT, kSigInt},
    {CTRL_CLOSE_EVENT, kSigHup},
};

/*
 *----------------------------------------------------------------------
 *
 * OnEvent --
 *
 *	The handler of the console's events.  Before DeferSignals it
 *	removes the lock file, if the run holds one, and ends the
 *	process; after, it records the event's signal unless one is
 *	recorded already, and for a closing console waits for the run to
 *	clean up and end.
 *
 * Results:
 *	TRUE for the events it answers, FALSE for others.
 *
 * Side effects:
 *	Ends the process, or sets the recorded signal.
 *
 *----------------------------------------------------------------------
 */

BOOL WINAPI
OnEvent(DWORD event)
{
    for (const auto &e : kCaughtEvents) {
	if (e.event != event) {
	    continue;
	}
	if (!SignalsDeferred()) {
	    RemoveLockFile();
	    std::fflush(nullptr);
	    ExitProcess(static_cast<UINT>(kExitSignal + e.number));
	}
	RecordSignal(e.number);
	if (event == CTRL_CLOSE_EVENT) {
	    Sleep(INFINITE);
	}
	return TRUE;
    }
    return FALSE;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * SignalGuard::Catch --
 *
 *	Routes the console's events to OnEvent.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Adds the process's console handler.
 *
 *----------------------------------------------------------------------
 */

void
SignalGuard::Catch()
{
    caught_ = SetConsoleCtrlHandler(OnEvent, TRUE) != 0;
}

/*
 *----------------------------------------------------------------------
 *
 * SignalGuard::~SignalGuard --
 *
 *	Removes the console handler Catch added.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Changes the process's console handling.
 *
 *----------------------------------------------------------------------
 */

SignalGuard::~SignalGuard()
{
    if (caught_) {
	SetConsoleCtrlHandler(OnEvent, FALSE);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Interrupted --
 *
 *	Tells whether the run must stop for a recorded event, in the
 *	form WriteMaps asks it.
 *
 * Results:
 *	true with "interrupted by Ctrl-C; nothing written" (or the
 *	console closed) in *why; false when nothing was recorded.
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
    *why = std::string("interrupted by ")
	    + (sig == kSigHup ? "closing the console" : "Ctrl-C")
	    + "; nothing written";
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * EndBySignal --
 *
 *	Ends the process with 128 plus `sig` as its exit status, its
 *	output flushed.
 *
 * Results:
 *	None; does not return.
 *
 * Side effects:
 *	Ends the process.
 *
 *----------------------------------------------------------------------
 */

void
EndBySignal(int sig)
{
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(kExitSignal + sig));
}

} // namespace maps
