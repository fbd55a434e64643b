// The one blocking wait of the door: until caller or console input arrives,
// the line hangs up, a signal comes, or timeout_ms passes. Before it blocks
// it redraws the console and writes out the transmit buffer as far as the
// peer takes it. Returns at once for timeout_ms 0.
#pragma once

void WaitForEvents(int timeout_ms);
