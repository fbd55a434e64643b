#include "runtime/exit_proc.h"

#include "platform/dos_files.h"
#include "platform/program_end.h"
#include "platform/screen.h"

std::string StartDirectory;

namespace {
char start_drive = 'C';
}

void RuntimeExitStartUp() {
  start_drive = DosCurrentDrive();
  StartDirectory = DosGetCurrentDir();
  AddExitProc(RestoreStartDirectory);
}

void RestoreStartDirectory() {
  // The PC speaker has nothing to silence on this host: BEL is a terminal bell.
  // A start directory that has gone cannot be entered again; the program
  // then ends where it is, as the BBS will find out for itself.
  DosRestoreDir(start_drive, StartDirectory);
}

void SetForeground(std::uint8_t colour) {
  std::uint8_t foreground = (colour & 0xF0) ? static_cast<std::uint8_t>((colour & 0x0F) | 0x80) : colour;
  std::uint8_t attribute = static_cast<std::uint8_t>((ScreenTextAttr() & 0x70) | foreground);
  ScreenSetTextAttr(attribute);
}
