// The session watchdogs: carrier, time limit, inactivity; and DoorDelay.
// Everything is polled: the key wait, the coloured writer and the block
// writer run SuperviseSession, and a watchdog that fires ends the program.
#pragma once

#include <cstdint>

#include "platform/exit_reason.h"  // the watchdogs' exit codes

extern std::int16_t LastFiveSecondSlot;
extern std::int16_t LastMinuteOfDay;
extern std::uint8_t InactivityLimit;
extern std::uint8_t InactivityCountdown;
extern bool InactivityArmed;
// Set when the program has begun to end: the exit handler's closing lines
// then go out whole, without a watchdog or a break ending them half-way.
extern bool SessionEnding;

void SuperviseSession();
void MinuteTick();
void DoorDelay(std::uint16_t delay_ms);
// Acts on a pending SIGINT/SIGTERM or console Ctrl-C: "^C" and a line end on
// the local screen, then exit code 255.
void CheckBreak();

// The watchdog counters back to their start values; for tests.
void ResetSupervision();
