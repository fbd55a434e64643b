// setvorn: the sysop's setup program; writes "SetVorn.CFG" in the current
// directory, or in the door's directory when VORN_DIR names one, for the
// door to read.
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos_files.h"
#include "platform/process/process.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"
#include "setup/dialogue.h"
#include "setup/keys.h"
#include "shared/info_options.h"

namespace {

// Without a usable terminal nothing can be asked: say why, in Dutch.
bool ConsoleUsable() {
  const ConsoleHeadlessReason reason = ConsoleWhyHeadless();
  switch (reason.refusal) {
    case ConsoleRefusal::kNone:
      return true;
    case ConsoleRefusal::kNoTerminal:
      ProcessErrorText("setvorn: geen terminal voor het toetsenbord; start setvorn in een terminal.\n");
      break;
    case ConsoleRefusal::kCannotAddressCursor:
      ProcessErrorText("setvorn: terminaltype \"" + reason.terminal_type +
                       "\" is onbekend of kan de cursor niet plaatsen; "
                       "start setvorn in een andere terminal of zet LOCAL_CONSOLE_TERM.\n");
      break;
    case ConsoleRefusal::kTooSmall:
      ProcessErrorText("setvorn: de terminal is " + std::to_string(reason.found_columns) + " x " +
                       std::to_string(reason.found_rows) + ", kleiner dan 80 x 24; maak het venster groter.\n");
      break;
  }
  return false;
}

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
    "Exit codes: 0 written, 1 the file could not be written, 2 no terminal,\n"
    "64 a wrong command line.\n"
    "See setvorn(1).\n";

}  // namespace

int main(int argc, char** argv) {
  ProcessOpenStandardDescriptors();
  if (AnswerInfoOption(argc, argv, "setvorn", kUsage)) return 0;
  // setvorn takes no arguments: anything given is a mistake, named before
  // the dialogue takes the terminal.
  if (argc > 1) {
    const std::string arg = argv[1];
    return RefuseCommandLine("setvorn",
                             arg.size() > 1 && arg.front() == '-' ? "unknown option " + arg
                                                                  : "setvorn takes no arguments, not \"" + arg + "\"",
                             "setvorn");
  }
  // A file-size limit makes writing SetVorn.CFG fail as a full disk does.
  SignalsIgnoreFileSizeLimit();
  // Ctrl-C arrives as an ordinary key, so it does not stop the setup.
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  ConsoleOptions console = ConsoleOptionsFromEnvironment();
  console.stdio_is_port = false;
  console.ctrl_c_breaks = false;
  ConsoleOpen(console);
  if (!ConsoleUsable()) return kExitNoTerminal;
  const int status = RunProgram(SetupProgram);
  // Leave the terminal's cursor below the drawn screen.
  ScreenGotoXY(1, kScreenRows);
  ConsoleRefresh();
  ConsoleClose();
  return status;
}
