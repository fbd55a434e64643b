// Signals only set flags; the door acts on them at its next supervision
// step or blocking wait. A self-pipe wakes a wait at once.
#pragma once

#include <array>
#include <csignal>

// Installs the flag handlers and lets the three signals through (a starter
// may have blocked them until now); ignores SIGPIPE and SIGXFSZ, so a write to a
// peer that went away or past the file-size limit is an ordinary failed
// write (a file's is a disk write error, 101).
void SignalsInstall();
// Ignores SIGXFSZ alone, for a program that takes no other signals.
void SignalsIgnoreFileSizeLimit();
bool SignalBreakPending();    // SIGINT or SIGTERM, or Ctrl-C on the console
void SignalRaiseBreak();      // the console's Ctrl-C
void SignalClearBreak();
bool SignalTerminatePending();  // the pending break came with SIGTERM
bool SignalHangupPending();   // SIGHUP: the caller hung up
int SignalWakeFd();           // readable after any of the signals above
void SignalDrainWake();

// Signals that end the program at once by default: whoever changes the
// terminal restores it on each of them before the program ends.
inline constexpr std::array<int, 15> kFatalSignals = {
    SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGQUIT,
    SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR,
};
