/*
 * Holds the watchdog counters and flags as plain globals. Their initial values and those of the
 * reset must stay equal, so that a reset session starts like a fresh program.
 */
#include "session/watchdog_state.h"

namespace {

constexpr std::uint8_t kInactivityMinutes = 5;

}  // namespace

std::int16_t LastFiveSecondSlot = 0;
std::int16_t LastMinuteOfDay = 0;
std::uint8_t InactivityLimit = kInactivityMinutes;
std::uint8_t InactivityCountdown = kInactivityMinutes;
bool InactivityArmed = false;
bool SessionEnding = false;
bool EndedBySigterm = false;

void ResetWatchdogState() {
  LastFiveSecondSlot = 0;
  LastMinuteOfDay = 0;
  InactivityLimit = kInactivityMinutes;
  InactivityCountdown = kInactivityMinutes;
  InactivityArmed = false;
  SessionEnding = false;
  EndedBySigterm = false;
}
