// setvorn: the sysop's setup program; writes "SetVorn.CFG" in the current
// directory, or in the door's directory when VORN_DIR names one, for the
// door to read.
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "setup/dialogue.h"
#include "shared/info_options.h"

namespace {

constexpr char kUsage[] =
    "Usage: setvorn\n"
    "The door's setup program. At a terminal it asks (in Dutch) for the form\n"
    "directory, the BBS's FidoNet zone, net and node, the netmail directory and\n"
    "the screen directory, and writes SetVorn.CFG into the current directory,\n"
    "or into the directory VORN_DIR names.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the release\n"
    "\n"
    "Exit codes: 0 written, 1 the file could not be written, 2 no terminal.\n"
    "See setvorn(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "setvorn", kUsage)) return 0;
  // Ctrl-C arrives as an ordinary key, so it does not stop the setup.
  ConsoleOpen({.stdio_is_port = false, .ctrl_c_breaks = false});
  const int status = RunProgram(SetupProgram);
  // Leave the terminal's cursor below the drawn screen.
  ScreenGotoXY(1, kScreenRows);
  ConsoleRefresh();
  ConsoleClose();
  return status;
}
