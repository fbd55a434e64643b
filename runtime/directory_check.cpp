#include "runtime/directory_check.h"

#include <string>

#include "platform/console/colours.h"
#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/program_end.h"
#include "runtime/debug_log.h"
#include "session/caller_info.h"
#include "terminal/output.h"
#include "terminal/supervision.h"

std::string CheckDirectory(std::string_view directory) {
  std::string dir(directory);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const char drive = DosCurrentDrive();
  std::string remembered = DosGetCurrentDir();
  if (remembered.empty()) Halt(kExitDirectoryError);
  if (DosChangeDir(dir) != 0) DirectoryChangeError(dir);
  (void)DosRestoreDir(drive, remembered);  // an error going back is ignored, as on DOS
  return dir + "\\";
}

void DirectoryChangeError(std::string_view directory) {
  DoorWriteLn(kBlack, kWhite, 0, "A Directory Change error has occured trying to locate");
  DoorWriteLn(kBlack, kLightGreen, 0, directory);
  DoorDelay(2000);
  DebugLog("Error Locating : " + std::string(directory));
  if (CallerInfo.DebugEnabled) DoorDelay(2000);
  Halt(kExitDirectoryError);
}
