#include "runtime/start_up.h"

#include <string_view>

#include "localscreen/ansi_interpret.h"
#include "platform/console/colours.h"
#include "platform/process/process.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "runtime/debug_log.h"
#include "runtime/directory_check.h"
#include "runtime/platform_detect.h"
#include "runtime/supervise.h"
#include "shared/door_dir.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/status_line.h"

namespace {

std::string program_path;

}  // namespace

void RuntimeStartUp(const std::string& argument0, const std::vector<std::string>& args) {
  program_path = ProcessExecutablePath(argument0);
  // The watchdogs run from the first line written, a directory error found
  // in the environment included.
  InstallSupervision();

  CallerInfo.DebugEnabled = false;
  CallerInfo.NodeText = "001";
  CallerInfo.ProgramDirectory = DoorDir();
  // No caller on a port and time to spare until InitKVDoor sets them again:
  // a directory error found in the environment must end with its own reason,
  // not with a carrier or time-limit exit from the supervision step.
  CallerInfo.LocalMode = true;
  CallerInfo.TimeLeft = 5;

  ResetAnsiState();

  // Data files open read/write deny-none throughout.
  // Set again here and once more by ParseCommandLine: each step starts from
  // the default node on its own, whatever ran before it.
  CallerInfo.NodeText = "001";

  ParseCommandLine(args);
  GetEnvironment();
  InitVideo();
  DetectOperatingSystem();
  InitKVDoor();
  DebugLog("KVDoor Unit Initialization Complete");
}

void ParseCommandLine(const std::vector<std::string>& args) {
  CallerInfo.NodeText = "001";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("/n", 0) == 0 || arg.rfind("/N", 0) == 0) {
      GetThisNode(args, i + 1);
    } else if (arg == "/debug" || arg == "/DEBUG") {
      CallerInfo.DebugEnabled = true;
    }
  }
}

void GetThisNode(const std::vector<std::string>& args, std::size_t position) {
  std::string node = args[position - 1].substr(2);
  CallerInfo.NodeText = node;
  if (CallerInfo.NodeText.Length() == 1) CallerInfo.NodeText = "0" + CallerInfo.NodeText.Str();
  if (CallerInfo.NodeText.Length() == 2) CallerInfo.NodeText = "0" + CallerInfo.NodeText.Str();
  DebugLog("GetThisNode = " + CallerInfo.NodeText.Str());
}

void GetEnvironment() {
  if (UpperCaseText(ProcessEnvironmentText("KV_DEBUG")) == "ON") CallerInfo.DebugEnabled = true;
  DebugLog("GetEnvironment Begin");

  CallerInfo.OutBuffer = false;
  PStr<12> outbuff = ProcessEnvironmentText("OUTBUFF");
  if (!outbuff.Empty()) outbuff = UpperCaseText(outbuff);
  if (outbuff == "ON") CallerInfo.OutBuffer = true;

  PStr<45> semaphore_dir = ProcessEnvironmentText("RASEM");
  CheckDirectory(semaphore_dir);
  DebugLog("GetEnvironment End");
}

void InitKVDoor() {
  DebugLog("InitKVDoor Begin");
  CallerInfo.ErrorLogBaseName = "ERROR";

  CallerInfo.ProgramName = "";
  CallerInfo.ExitInfoFileName = "";
  CallerInfo.TimeLeft = 5;
  CallerInfo.AnsiGraphics = false;
  CallerInfo.LocalMode = true;
  CallerInfo.PageLength = 24;
  CallerInfo.ComPort = 0;

  CallerInfo.DorinfoFileName = "dorinfo1.def";
  CallerInfo.UseExitInfo = true;
  CallerInfo.ShowInfoBox = true;

  ResetStatusLine();
  ResetOutputState();
  ResetInputState();
  ResetSupervision();

  CallerInfo.StartDate = DateText();
  CallerInfo.StartTime = TimeText();

  CallerInfo.ExitHook = [] {};
  CallerInfo.IdleHook = ReleaseTimeSlice;

  // The runtime's exit procedure: local colour back to light grey on black,
  // then the door's exit hook.
  AddExitProc([] {
    SessionEnding = true;
    ScreenSetTextAttr(TextAttribute(kLightGrey, kBlack));
    if (CallerInfo.ExitHook) CallerInfo.ExitHook();
  });

  if (kDosMajorVersion > 2) SetShareRetry(10, 8);

  if (CallerInfo.DebugEnabled) {
    LocalWriteLn(0, 15, 0, "Debugging Log enabled - DEBUG" + CallerInfo.NodeText.Str() + ".KVD");
    DoorDelay(2000);
  }
  DebugLog("InitKVDoor End");
}

std::string ProgramDir() {
  std::size_t last = program_path.find_last_of("/\\");
  if (last == std::string::npos) return program_path;
  return program_path.substr(0, last + 1);
}

std::string DoorDir() {
  std::string dir = DoorDirFromEnvironment();
  return dir.empty() ? DefaultDoorDir(ProgramDir()) : dir;
}

const std::string& ProgramPath() { return program_path; }

void SetProgramPath(const std::string& path) { program_path = path; }
