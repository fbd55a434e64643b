#include "terminal/supervision.h"

#include "platform/clock.h"
#include "platform/event_wait.h"

namespace {

SupervisionHook hook;

}  // namespace

void SetSupervisionHook(const SupervisionHook& new_hook) { hook = new_hook; }

void RunSupervision() {
  if (hook.supervise) hook.supervise();
}

void RunBreakCheck() {
  if (hook.check_break) hook.check_break();
}

void DoorDelay(std::uint16_t delay_ms) {
  if (delay_ms == 0) return;
  // Show the screen and send what is waiting before the pause.
  WaitForEvents(0);
  DosSleepMs(delay_ms);
}
