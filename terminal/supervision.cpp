#include "terminal/supervision.h"

#include "platform/process/clock.h"
#include "platform/events/event_wait.h"
#include "terminal/port.h"

namespace {

SupervisionHook hook;

}  // namespace

void SetSupervisionHook(const SupervisionHook& new_hook) { hook = new_hook; }

void RunSupervision() {
  if (hook.supervise) hook.supervise();
}

bool SupervisionMinuteDue() { return hook.minute_due == nullptr || hook.minute_due(); }

void RunBreakCheck() {
  if (hook.check_break) hook.check_break();
}

namespace {

// Shows the screen, and lets the caller see everything before the pause
// before it begins: nothing is left queued while the door sleeps.
void FlushBeforePause(int line_still_ms) {
  WaitForEvents(0);
  FlushRemoteOutput(line_still_ms);
}

}  // namespace

void DoorDelay(std::uint16_t delay_ms) {
  if (delay_ms == 0) return;
  FlushBeforePause(kLineQueueStillMs);
  DosSleepMs(delay_ms);
}

void DoorClosingDelay(std::uint16_t delay_ms) {
  if (delay_ms == 0) return;
  FlushBeforePause(kEndingLineQueueStillMs);
  // A caller's line given up (before or during the flush) shows the pause
  // to nobody: it would only hold the BBS's node up.
  if (LineGivenUp()) return;
  DosSleepMs(delay_ms);
}
