#include "door/door_main.h"

#include <optional>
#include <string>
#include <vector>

#include "door/donor_form.h"
#include "door/local_text.h"
#include "door/questionnaire.h"
#include "door/screen_names.h"
#include "door/setup_reader.h"
#include "door/start_checks.h"
#include "door/trapexit.h"
#include "netmail/msg_writer.h"
#include "platform/dos/ascii.h"
#include "platform/console/colours.h"
#include "platform/console/console.h"
#include "platform/line/fossil.h"
#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/process.h"
#include "platform/process/program_end.h"
#include "platform/process/signals.h"
#include "platform/watch/watch_server.h"
#include "runtime/debug_log.h"
#include "runtime/drop_files.h"
#include "runtime/exit_proc.h"
#include "runtime/start_up.h"
#include "runtime/supervise.h"
#include "shared/door_dir.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/show_file.h"
#include "terminal/status_line.h"

namespace {

// Why the console runs without the sysop's screen, for the sysop.
std::string ConsoleProblemText(const ConsoleHeadlessReason& reason) {
  switch (reason.refusal) {
    case ConsoleRefusal::kNone:
      break;
    case ConsoleRefusal::kNoTerminal:
      return "there is no terminal for the sysop's screen (standard input and output are not one, "
             "and LOCAL_CONSOLE names no tty that can be opened)";
    case ConsoleRefusal::kCannotAddressCursor:
      return "the console's terminal type \"" + reason.terminal_type +
             "\" is unknown or cannot place the cursor (set LOCAL_CONSOLE_TERM to the sysop's terminal type)";
    case ConsoleRefusal::kTooSmall:
      return "the console's terminal is " + std::to_string(reason.found_columns) + " x " +
             std::to_string(reason.found_rows) + ", smaller than 80 x 24";
  }
  return "";
}

// A console the door cannot use: a remote call goes on without the sysop's
// screen (named on standard error unless there is no terminal at all, as
// under most BBSes); a local call ends at once, since nobody could type its
// answers, with the reason on standard error and in the error log.
void ReportUnusableConsole() {
  const ConsoleHeadlessReason reason = ConsoleWhyHeadless();
  // A LOCAL_CONSOLE that cannot be used is a set-up mistake, logged even
  // when the door found another terminal (standard error may be the caller's).
  if (!reason.local_console_error.empty()) LogRunTimeNotice(reason.local_console_error);
  if (reason.refusal == ConsoleRefusal::kNone) return;
  std::string problem = ConsoleProblemText(reason);
  if (!reason.local_console_error.empty()) problem += " (" + reason.local_console_error + ")";
  if (CallerInfo.LocalMode) {
    ProcessErrorText("vorn: a local call needs the sysop's screen, but " + problem + "; the door ends with " +
                     std::to_string(kExitNoLocalConsole) + ".\n");
    LogRunTimeNotice("Local call without the sysop's screen: " + problem);
    Halt(kExitNoLocalConsole);
  }
  if (reason.refusal != ConsoleRefusal::kNoTerminal) {
    ProcessErrorText("vorn: " + problem + "; no sysop screen for this call.\n");
  }
}

// Temporary files that a door or setvorn cut off before naming its file (a
// kill, a power cut) left where it writes: none is a form, a netmail or a
// log, and none holds anything another line still needs.
void RemoveStaleTemporaries() {
  DosRemoveStaleTemporaries(Setup.FormDir.View(), kFormTempTag);
  DosRemoveStaleTemporaries(Setup.NetmailDir.View(), kNewMsgTag);
  DosRemoveStaleTemporaries(CallerInfo.ProgramDirectory.View(), kLogTempTag);
  DosRemoveStaleTemporaries(DoorDir(), kSetupTempTag);
}

// The descriptor vorn-run named for the call's outcome, if any.
std::optional<int> OutcomeDescriptor() {
  const std::string text = ProcessEnvironmentText(kOutcomeFdVariable);
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text);
}

constexpr int kDefaultNode = 1;
constexpr int kHighestNode = 65535;

// The node this call is published for: the last /N on the command line (as
// vorn-run gives the BBS's node), else 1; nullopt when it is no node number.
std::optional<int> WatchNode(const std::vector<std::string>& args) {
  std::optional<int> node = kDefaultNode;
  for (const std::string& arg : args) {
    if (arg.rfind("/n", 0) != 0 && arg.rfind("/N", 0) != 0) continue;
    const std::string digits = arg.substr(2);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > kHighestNode) {
      node = std::nullopt;
    } else {
      node = std::stoi(digits);
    }
  }
  return node;
}

// The sysop's screen for vorn-watch, in the door directory. A problem with
// it costs the call nothing; the sysop finds it on standard error and in
// ERROR01.LOG.
void PublishSysopScreen(const std::vector<std::string>& args) {
  const std::optional<int> node = WatchNode(args);
  std::string problem;
  if (!node) {
    problem = "the command line's /N is not a node number";
  } else {
    const WatchOpenResult result = WatchServerOpen(CallerInfo.ProgramDirectory.Str(), *node, CallerInfo.UserName.Str());
    if (result.status == WatchOpenStatus::kOpen) return;
    problem = result.problem;
  }
  const std::string text = "No sysop screen for vorn-watch: " + problem;
  ProcessErrorText("vorn: " + text + "\n");
  LogRunTimeNotice(text);
}

// The FOSSIL setting as the program found it at start-up.
std::string fossil_setting;

// A FOSSIL setting that names no line the caller is on: the call cannot
// reach anybody, so it ends at once, named where the sysop looks.
[[noreturn]] void RefuseUnusableLine() {
  const std::optional<FossilConfig> config = FossilParseConfig(fossil_setting);
  const std::string why = config ? FossilOpenProblem()
                                 : "it is no line setting (stdio, fd:N or a device, with ,telnet ,utf8 ,nocd)";
  const std::string text = "The caller's line FOSSIL=" + fossil_setting + " cannot be used: " + why +
                           "; the BBS must hand the door the caller's socket or terminal (vorn-run --fossil)";
  ProcessErrorText("vorn: " + text + "\n");
  LogRunTimeNotice(text);
  SilencePort();
  Halt(kExitLineUnusable);
}

void DoorFlow(const std::string& program_path, const std::vector<std::string>& args) {
  RuntimeExitStartUp();
  RuntimeStartUp(program_path, args);

  CallerInfo.ShowInfoBox = false;
  // The runtime's start-up has set the node text three times; this is the
  // setting that lasts: every copy of the door is node 01 whatever the
  // command line says, so all lines share one error log and one debug log
  // under the names the sysop knows, and the command-line node names only
  // the debug lines of the start-up.
  CallerInfo.NodeText = kDoorLogNode;
  CallerInfo.ProgramName = kDoorProgramName;
  CallerInfo.ExitHook = Trapexit;
  // A SIGTERM or SIGHUP that came while the program was starting ends it
  // now, as it would later, with its reason logged.
  CheckBreak();
  if (SignalHangupPending()) Halt(kExitCarrierLost);
  CallerInfo.UseExitInfo = true;
  GetDorinfo();
  if (!ConsoleIsHeadless()) DebugLog(ConsoleCharacterSet());
  ReportUnusableConsole();
  PublishSysopScreen(args);

  if (!CallerInfo.LocalMode) {
    if (!FossilPresent()) {
      if (!fossil_setting.empty()) RefuseUnusableLine();
      LocalScreenLine(std::string(1, kBell) + "Fossil not installed");
      NoteCallOutcome("no FOSSIL driver: nobody reached");
      // Without a driver nothing reaches the caller: the closing lines go to
      // the local screen only, and no carrier test can end the door instead.
      SilencePort();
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
  RemoveStaleTemporaries();
  ShowDoorScreen(kWelcomeScreen);
  DonorQuestionnaire();
  Halt(kExitNormal);
}

}  // namespace

int DoorMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string program_path = argc > 0 ? argv[0] : "";
  // From the first instant a SIGTERM or SIGHUP only sets its flag; the door
  // ends on it with its reason once the exit handler is in place.
  SignalsInstall();

  // The door directory stays where it was meant to be whatever directory
  // the door changes to later.
  if (std::optional<std::string> dir = ProcessEnvironmentValue(kDoorDirVariable); dir && !dir->empty()) {
    ProcessSetEnvironmentValue(kDoorDirVariable, ProcessAbsolutePath(*dir));
  }
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  SetProgramPath(ProcessExecutablePath(program_path));
  const std::string door_dir = DoorDir();
  if (DosDirectoryUsable(door_dir) != 0) {
    // Nothing can be logged without it, and nothing the door writes has a place.
    ProcessErrorText("vorn: the door directory " + door_dir +
                     " does not exist or cannot be entered; give the door's directory in VORN_DIR (vorn-run "
                     "--dir DIR), or make it and run setvorn there\n");
    return kExitDirectoryError;
  }

  // The host's settings, read once: the caller's port and the sysop's screen.
  fossil_setting = ProcessEnvironmentText("FOSSIL");
  FossilSetConfig(FossilParseConfig(fossil_setting));
  ConsoleOptions console = ConsoleOptionsFromEnvironment();
  console.stdio_is_port = FossilUsesStdio();
  console.ctrl_c_breaks = true;
  ConsoleOpen(console);
  int status = RunProgram([&] { DoorFlow(program_path, args); });
  WatchServerClose(status);
  FossilShutdown();
  ConsoleClose();
  // For the call log of vorn-run, on the descriptor it handed over.
  if (std::optional<int> fd = OutcomeDescriptor()) ProcessWriteDescriptor(*fd, CallOutcome() + "\n");
  return status;
}
