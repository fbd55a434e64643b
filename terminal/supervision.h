// The supervision step as the terminal layer sees it: the key wait and the
// writers run it while they wait or send. The runtime's watchdogs install
// themselves here (ResetSupervision), as the door installs its exit handler
// through ExitHook; until then the steps do nothing.
#pragma once

#include <cstdint>

struct SupervisionHook {
  void (*supervise)() = nullptr;    // the watchdogs: carrier, time, inactivity
  void (*check_break)() = nullptr;  // a pending break ends the program
  // Whether the step would charge a minute now; without it, a writer that
  // shows the minutes left runs the step each time.
  bool (*minute_due)() = nullptr;
};

void SetSupervisionHook(const SupervisionHook& hook);

void RunSupervision();
// Whether the minutes left may have changed since the last step: the step
// then brings them up to date.
bool SupervisionMinuteDue();
void RunBreakCheck();

// Shows the screen and sends everything queued on to the caller (as a
// write does, with its transmit limit), then pauses.
void DoorDelay(std::uint16_t delay_ms);
// DoorDelay for the exit handler's closing pauses: a line whose own queue
// stands still is waited for kEndingLineQueueStillMs, not a whole second,
// so a caller who stopped reading does not hold up the end. Once the
// caller's line is given up (LineGivenUp) there is no pause: nothing
// reaches the caller. A local call, a line that still takes output and a
// call that never had a driver pause in full.
void DoorClosingDelay(std::uint16_t delay_ms);
