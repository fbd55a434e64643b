// The session watchdogs: carrier, time limit, inactivity.
// Everything is polled: the key wait, the coloured writer and the block
// writer run SuperviseSession, and a watchdog that fires ends the program.
#pragma once

#include <cstdint>

#include "platform/process/exit_reason.h"  // the watchdogs' exit codes
#include "session/watchdog_state.h"
#include "terminal/supervision.h"

void SuperviseSession();
void MinuteTick();
// Acts on a pending SIGINT/SIGTERM or console Ctrl-C: "^C" and a line end on
// the local screen, then exit code 255.
void CheckBreak();
// Whether the clock has reached a minute the watchdogs have not charged.
bool MinuteDue();

// The watchdog counters back to their start values, and the supervision
// step installed for the terminal layer.
void ResetSupervision();
// Only the supervision step, for the terminal layer to run.
void InstallSupervision();
