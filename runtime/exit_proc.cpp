#include "runtime/exit_proc.h"

#include "platform/dos/dos_files.h"
#include "platform/process/program_end.h"

namespace {
char start_drive = 'C';
// The start directory as the host names it; a DOS path held 80
// characters, a host path may be longer, so it is kept whole.
std::string start_directory;
}  // namespace

void RuntimeExitStartUp() {
  start_drive = DosCurrentDrive();
  start_directory = DosGetCurrentDir();
  AddExitProc(RestoreStartDirectory);
}

void RestoreStartDirectory() {
  // The PC speaker has nothing to silence on this host: BEL is a terminal bell.
  // A start directory that has gone cannot be entered again; the program
  // then ends where it is, as the BBS will find out for itself.
  (void)DosRestoreDir(start_drive, start_directory);
}
