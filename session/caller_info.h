// The session record: everything the door knows about the caller, the BBS
// and the connection, and the runtime's settings. Data only, the runtime's
// start-up (runtime/start_up.h) fills it; its two hooks are data too: slots
// through which a lower layer calls what a higher one put there (the door's
// exit hook, the idle step of the key wait), with no behaviour of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/pstr.h"
#include "session/exitinfo_record.h"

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
  // A local call: the caller sits at the console and there is no line. A
  // remote call's line given up later (carrier lost, transmit timeout) is
  // the port's own state (PortSilent), not this.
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

  // Hooks: ExitHook is called last by the runtime's exit procedure (the door
  // puts its exit handler there); IdleHook by the terminal's key wait to give
  // time away (the runtime's start-up puts the release of the time slice).
  std::function<void()> ExitHook;
  std::function<void()> IdleHook;
};

extern CallerInfoRecord CallerInfo;

// Every field back to zero, false or empty (before any start-up step).
void ResetCallerInfo();
