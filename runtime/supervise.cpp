// STUB: replaced by the real implementation.
#include "runtime/supervise.h"
#include "platform/clock.h"
std::int16_t LastFiveSecondSlot = 0;
std::int16_t LastMinuteOfDay = 0;
std::uint8_t InactivityLimit = 5;
std::uint8_t InactivityCountdown = 5;
bool InactivityArmed = false;
void SuperviseSession() {}
void MinuteTick() {}
void DoorDelay(std::uint16_t delay_ms) { DosSleepMs(delay_ms); }
void CheckBreak() {}
