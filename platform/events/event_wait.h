// The door's blocking waits, and the console's redraw while it is busy.
#pragma once

// Until caller or console input arrives, the line hangs up, a signal comes,
// or timeout_ms passes. Before it blocks it redraws the console and runs
// the port's service step (all of the transmit buffer the peer takes), and
// it runs it again whenever the line is ready while it waits. Returns at once for timeout_ms 0.
void WaitForEvents(int timeout_ms);

// Until the port takes output again, the line hangs up, a signal comes, or
// timeout_ms passes. Input the caller typed ahead does not end it.
void WaitForPortOutput(int timeout_ms);

// Redraws the console when the last redraw is a good part of a tenth of a
// second old, so a long output is seen being drawn; cheap otherwise.
void RefreshConsoleWhenDue();
