// The session watchdogs' counters, shared by the key wait that arms the
// inactivity count and the supervision step that runs it down.
#pragma once

#include <cstdint>

extern std::int16_t LastFiveSecondSlot;
extern std::int16_t LastMinuteOfDay;
extern std::uint8_t InactivityLimit;
extern std::uint8_t InactivityCountdown;
extern bool InactivityArmed;
// Set when the program has begun to end: the exit handler's closing lines
// then go out whole, without a watchdog or a break ending them half-way.
extern bool SessionEnding;
// Set when the break that ended the call was the BBS's SIGTERM, not the
// sysop's Ctrl-C: the exit code is 255 all the same, the log names it.
extern bool EndedBySigterm;

// The counters back to their start values (five minutes of inactivity).
void ResetWatchdogState();
