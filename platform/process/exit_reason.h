// The door's exit codes (errorlevels) and the reasons they stand for. The
// texts the exit handler writes for them are in its table, door/trapexit.cpp.
#pragma once

enum ExitReason : int {
  kExitNormal = 0,
  kExitCarrierLost = 1,
  kExitTimeLimit = 2,
  kExitInactivity = 3,
  kExitNoDorinfo = 4,
  kExitNoExitInfo = 5,
  kExitDirectoryError = 6,
  kExitTransmitTimeout = 7,
  kExitSemaphore = 8,
  kExitFileLockTimeout = 9,
  kExitLoggedOff = 10,
  // A local call with no sysop's screen to type on: nobody could answer.
  kExitNoLocalConsole = 11,
  // FOSSIL names a line that carries no caller (a closed descriptor, a
  // file, a device that is no terminal, a setting that is none).
  kExitLineUnusable = 12,
  kExitBreak = 255,
};
