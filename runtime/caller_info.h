// The session record: everything the door knows about the caller, the BBS
// and the connection, and the runtime's settings and hooks; and the runtime
// start-up that fills its defaults from the command line and environment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pstr.h"
#include "runtime/exitinfo_record.h"

struct CallerInfoRecord {
  // Caller, BBS and connection.
  PStr<20> ProgramName;
  PStr<3> NodeText;
  PStr<255> BbsName;
  PStr<35> SysopName;
  PStr<35> FirstName;
  PStr<35> LastName;
  PStr<35> UserName;
  PStr<255> Location;
  bool LocalMode = false;
  std::uint8_t ComPort = 0;
  PStr<35> BaudText;
  bool AnsiGraphics = false;
  std::int16_t SecurityLevel = 0;
  std::int16_t TimeLeft = 0;
  PStr<8> FlagsA, FlagsB, FlagsC, FlagsD;
  std::uint8_t PageLength = 0;
  ExitInfoRecord ExitInfo;
  PStr<255> ExitInfoFileName;
  PStr<20> StartDate;
  PStr<10> StartTime;

  // Runtime settings.
  bool DebugEnabled = false;
  bool OutBuffer = false;
  bool UseExitInfo = false;
  bool ShowInfoBox = false;
  // The program's directory with its final separator. A DOS path held 67
  // characters; host paths may be longer, so it keeps 255.
  PStr<255> ProgramDirectory;
  PStr<5> ErrorLogBaseName;
  std::string DorinfoFileName;

  // Hooks: called last by the runtime's exit procedure / by the key wait.
  std::function<void()> ExitHook;
  std::function<void()> IdleHook;
};

extern CallerInfoRecord CallerInfo;

// The DOS version the stand-in reports and uses throughout (major, minor).
constexpr int kDosMajorVersion = 6;
constexpr int kDosMinorVersion = 22;

// The runtime start-up, in order: defaults, command line, environment,
// video and operating-system detection, InitKVDoor. `args` are the
// program's arguments without argument 0; `program_path` is its full path.
void RuntimeStartUp(const std::string& program_path, const std::vector<std::string>& args);

void ParseCommandLine(const std::vector<std::string>& args);
void GetThisNode(const std::vector<std::string>& args, std::size_t position);  // 1-based
void GetEnvironment();
void InitKVDoor();

// The directory part of the running program's full path, with the final
// separator.
std::string ProgramDir();
// The door's directory, for its configuration and logs: VORN_DIR when it is
// set, otherwise ProgramDir.
std::string DoorDir();
// The full path of the running program as the runtime found it at start-up.
const std::string& ProgramPath();

// Every field back to zero, false or empty (before any start-up step).
void ResetCallerInfo();
// Sets the program path ProgramDir works from (start-up does; tests may).
void SetProgramPath(const std::string& path);
