// The terminal layer's state as a fresh program has it, for tests and fuzz
// targets that run many cases in one process.
#pragma once

#include "localscreen/ansi_interpret.h"
#include "runtime/supervise.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

// Fresh terminal state: no status line, Snoop on, the start colour.
inline void ResetTerminalState() {
  ResetAnsiState();
  ResetSupervision();
  ResetPortState();
  ResetInputState();
  ResetStatusLine();
  ResetOutputState();
}
