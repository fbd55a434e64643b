// setvorn: the sysop's setup program; writes "SetVorn.CFG" in the current
// directory for the door to read.
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "setup/dialogue.h"

int main() {
  // Ctrl-C arrives as an ordinary key, so it does not stop the setup.
  ConsoleOpen({.stdio_is_port = false, .ctrl_c_breaks = false});
  const int status = RunProgram(SetupProgram);
  // Leave the terminal's cursor below the drawn screen.
  ScreenGotoXY(1, kScreenRows);
  ConsoleRefresh();
  ConsoleClose();
  return status;
}
