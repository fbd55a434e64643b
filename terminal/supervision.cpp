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

void DelayAfterFlush(std::uint16_t delay_ms, int line_still_ms) {
  if (delay_ms == 0) return;
  // Show the screen, and let the caller see everything before the pause
  // before it begins: nothing is left queued while the door sleeps.
  WaitForEvents(0);
  FlushRemoteOutput(line_still_ms);
  DosSleepMs(delay_ms);
}

}  // namespace

void DoorDelay(std::uint16_t delay_ms) { DelayAfterFlush(delay_ms, kLineQueueStillMs); }

void DoorClosingDelay(std::uint16_t delay_ms) { DelayAfterFlush(delay_ms, kEndingLineQueueStillMs); }
