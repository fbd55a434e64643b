#include "runtime/supervise.h"

#include "platform/dos/ascii.h"
#include "platform/process/clock.h"
#include "platform/console/console.h"
#include "platform/events/event_wait.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"
#include "session/caller_info.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

constexpr int kSecondsPerSlot = 5;  // of the hour
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr std::uint16_t kInactivityPause_ms = 1000;

// The slot of the hour and the minute of the day of a clock second, worked
// out once per second: the step runs for every piece of output.
struct SecondMarks {
  int second_of_day = -1;
  std::int16_t slot = 0;
  std::int16_t minute_of_day = 0;

  void Take(int second) {
    if (second == second_of_day) return;
    second_of_day = second;
    slot = static_cast<std::int16_t>(second % kSecondsPerHour / kSecondsPerSlot);
    minute_of_day = static_cast<std::int16_t>(second / kSecondsPerMinute);
  }
};

SecondMarks marks;

}  // namespace

void SuperviseSession() {
  CheckBreak();
  marks.Take(SecondOfDay(DosNow()));
  if (marks.slot != LastFiveSecondSlot) {
    LastFiveSecondSlot = marks.slot;
    if (StatusLineShown) UpdateStatusLine();
  }
  if (marks.minute_of_day != LastMinuteOfDay) {
    LastMinuteOfDay = marks.minute_of_day;
    if (!SessionEnding) MinuteTick();
  }
  // No carrier to test on a local call, nor on a silenced port (the door
  // is ending then).
  if (CallerInfo.LocalMode || PortSilent()) {
    // A local caller sits at the console: when its terminal hangs up, the
    // caller has gone, as with a lost carrier.
    if (!SessionEnding && (ConsoleHungUp() || SignalHangupPending())) Halt(kExitCarrierLost);
    return;
  }
  if (!CarrierPresent()) {
    // Nothing more may go to the port, the exit handler included.
    SilencePort();
    if (!SessionEnding) Halt(kExitCarrierLost);
  }
}

void MinuteTick() {
  --CallerInfo.TimeLeft;
  if (StatusLineShown) UpdateStatusLine();
  if (CallerInfo.TimeLeft < 1) Halt(kExitTimeLimit);
  // Inactivity is counted only for a caller on a live line.
  if (CallerInfo.LocalMode || PortSilent() || !InactivityArmed) return;
  --InactivityCountdown;
  if (InactivityCountdown == 1) SendRemoteChar(kBell);
  if (InactivityCountdown == 0) {
    for (int i = 0; i < 3; ++i) SendRemoteChar(kBell);
    DoorDelay(kInactivityPause_ms);
    Halt(kExitInactivity);
  }
}

void CheckBreak() {
  // While the program ends, a break no longer changes how it ends (the
  // port's waits give the line up on it instead).
  if (SessionEnding || !SignalBreakPending()) return;
  const bool terminated = SignalTerminatePending();
  // Cleared first, so the exit handler's own output is not broken off again.
  SignalClearBreak();
  if (terminated) {
    EndedBySigterm = true;
  } else {
    ScreenWrite("^C\r\n");
  }
  Halt(kExitBreak);
}

void ResetSupervision() {
  ResetWatchdogState();
  InstallSupervision();
}

bool MinuteDue() {
  marks.Take(SecondOfDay(DosNow()));
  return marks.minute_of_day != LastMinuteOfDay;
}

void InstallSupervision() { SetSupervisionHook(SupervisionHook{SuperviseSession, CheckBreak, MinuteDue}); }
