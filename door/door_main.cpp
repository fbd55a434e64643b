#include "door/door_main.h"

#include <string>
#include <vector>

#include "door/local_text.h"
#include "door/questionnaire.h"
#include "door/screen_names.h"
#include "door/setup_reader.h"
#include "door/start_checks.h"
#include "door/trapexit.h"
#include "platform/ascii.h"
#include "platform/colours.h"
#include "platform/console.h"
#include "platform/fossil.h"
#include "platform/dos_files.h"
#include "platform/exit_reason.h"
#include "platform/process.h"
#include "platform/program_end.h"
#include "platform/signals.h"
#include "runtime/debug_log.h"
#include "runtime/drop_files.h"
#include "runtime/exit_proc.h"
#include "runtime/start_up.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/show_file.h"
#include "terminal/status_line.h"

namespace {


void DoorFlow(const std::string& program_path, const std::vector<std::string>& args) {
  RuntimeExitStartUp();
  RuntimeStartUp(program_path, args);

  CallerInfo.ShowInfoBox = false;
  // The runtime's start-up has set the node text three times; this is the
  // setting that lasts: every copy of the door is node 01 whatever the
  // command line says, so all lines share one error log and one debug log
  // under the names the sysop knows, and the command-line node names only
  // the debug lines of the start-up.
  CallerInfo.NodeText = "01";
  CallerInfo.ProgramName = "Quendral";
  CallerInfo.ExitHook = Trapexit;
  CallerInfo.UseExitInfo = true;
  if (!ConsoleIsHeadless()) DebugLog(ConsoleCharacterSet());
  GetDorinfo(CallerInfo.NodeText, "");

  if (!CallerInfo.LocalMode) {
    if (!FossilPresent()) {
      LocalScreenLine(std::string(1, kBell) + "Fossil not installed");
      // Without a driver nothing reaches the caller: the closing lines go to
      // the local screen only, and no carrier test can end the door instead.
      CallerInfo.LocalMode = true;
      Halt(kExitNormal);
    }
    LocalScreenLine("Fossil Active");
  }
  SetColor(kBlack, kLightGrey, 0);
  StatusLineShown = true;
  UpdateStatusLine();
  ClearScreen();
  ReadSetup();
  CheckSetupAtStart();
  ShowFile(0, 0, 0, kWelcomeScreen, Setup.AnsiDir);
  DonorQuestionnaire();
  Halt(kExitNormal);
}

// A terminal the console cannot use is named on standard error; the call
// goes on without the sysop's screen.
void ReportUnusableConsole() {
  const ConsoleHeadlessReason reason = ConsoleWhyHeadless();
  if (reason.refusal == ConsoleRefusal::kCannotAddressCursor) {
    ProcessErrorText("vorn: the console's terminal type \"" + reason.terminal_type +
                     "\" is unknown or cannot place the cursor; "
                     "no sysop screen for this call (set LOCAL_CONSOLE_TERM to the sysop's terminal type).\n");
  } else if (reason.refusal == ConsoleRefusal::kTooSmall) {
    ProcessErrorText("vorn: the console's terminal is " + std::to_string(reason.found_columns) + " x " +
                     std::to_string(reason.found_rows) +
                     ", smaller than 80 x 24; no sysop screen for this call.\n");
  }
}

}  // namespace

int DoorMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string program_path = argc > 0 ? argv[0] : "";

  // The host's settings, read once: the drives, the caller's port and the
  // sysop's screen.
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  FossilSetConfig(FossilParseConfig(ProcessEnvironmentText("FOSSIL")));
  ConsoleOptions console = ConsoleOptionsFromEnvironment();
  console.stdio_is_port = FossilUsesStdio();
  console.ctrl_c_breaks = true;
  SignalsInstall();
  ConsoleOpen(console);
  ReportUnusableConsole();
  int status = RunProgram([&] { DoorFlow(program_path, args); });
  FossilShutdown();
  ConsoleClose();
  return status;
}
