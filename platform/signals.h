// Signals only set flags; the door acts on them at its next supervision
// step or blocking wait. A self-pipe wakes a wait at once.
#pragma once

void SignalsInstall();
bool SignalBreakPending();    // SIGINT or SIGTERM, or Ctrl-C on the console
void SignalRaiseBreak();      // the console's Ctrl-C
void SignalClearBreak();
bool SignalHangupPending();   // SIGHUP: the caller hung up
int SignalWakeFd();           // readable after any of the signals above
void SignalDrainWake();
