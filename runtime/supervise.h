// The session watchdogs: carrier, time limit, inactivity; and DoorDelay.
#pragma once

#include <cstdint>

extern std::int16_t LastFiveSecondSlot;
extern std::int16_t LastMinuteOfDay;
extern std::uint8_t InactivityLimit;
extern std::uint8_t InactivityCountdown;
extern bool InactivityArmed;

void SuperviseSession();
void MinuteTick();
void DoorDelay(std::uint16_t delay_ms);
// Acts on a pending SIGINT/SIGTERM or console Ctrl-C: "^C" and a line end on
// the local screen, then exit code 255.
void CheckBreak();
