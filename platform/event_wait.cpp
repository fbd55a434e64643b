// STUB: replaced by the real implementation.
#include "platform/event_wait.h"
#include "platform/clock.h"
void WaitForEvents(int timeout_ms) { if (timeout_ms > 0) DosSleepMs(timeout_ms); }
