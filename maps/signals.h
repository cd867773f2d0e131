/*
 * signals.h --
 *
 *	How a run of marlume-maps answers SIGHUP, SIGINT, SIGPIPE and
 *	SIGTERM.  While the source is read and nothing is staged, a caught
 *	signal ends the run at once, removing the lock file when the run
 *	holds one.  Once DeferSignals is called, a signal is only recorded:
 *	the run stops at its next map and fails, so that what it staged is
 *	removed rather than left behind, and main then ends the process by
 *	that signal.  The state is the process's own, as signals are.
 *	signals.cc is the POSIX form; signals_win.cc answers the console's
 *	Ctrl-C, Ctrl-Break and close events in the same way; both keep
 *	their state in sigstate.cc.
 */

#ifndef MARLUME_MAPS_SIGNALS_H
#define MARLUME_MAPS_SIGNALS_H

#include <csignal>
#include <string>

namespace maps {

/*
 * Routes the caught signals to the run's handler from Catch on, and
 * back to their former handling when destroyed.  A signal ignored when
 * the program started (as nohup ignores SIGHUP) stays ignored.
 */
class SignalGuard {
public:
    SignalGuard() = default;
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;
    ~SignalGuard();

    void Catch();

private:
    static constexpr int kCaught = 4;
#ifndef _WIN32
    struct sigaction saved_[kCaught];
#endif
    bool caught_ = false;
};

/* The state the handlers share (sigstate.cc). */
void SetLockFile(int dirFd, const char *name);
void DeferSignals();
bool SignalsDeferred();
void RemoveLockFile();
void RecordSignal(int sig);
int InterruptSignal();
bool Interrupted(std::string *why);
void EndBySignal(int sig);

} // namespace maps

#endif /* MARLUME_MAPS_SIGNALS_H */
