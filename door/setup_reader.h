// Reads the sysop's configuration record from the program directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "platform/dos/pstr.h"
#include "shared/setup_record.h"

// The door's copy: the two directories may be one character longer than the
// file field once ReadSetup has added the separator.
struct DoorSetup {
  PStr<51> FormDir;
  PStr<51> NetmailDir;
  PStr<50> AnsiDir;
  PStr<4> AddrZone;
  PStr<4> AddrNet;
  PStr<4> AddrNode;
};

extern DoorSetup Setup;

// The directories the configuration names by nothing (empty, or spaces
// alone), as ReadSetup found them: such a one is no directory, never the
// drive's root or the current directory the door would otherwise take.
struct EmptySetupDirs {
  bool form = false;
  bool netmail = false;
  bool screens = false;
};
extern EmptySetupDirs SetupLeftEmpty;

void ReadSetup();

// What the door would find in a configuration file, without ending: why it
// cannot be opened for reading and writing (2 when it is not there), or why
// its record cannot be read (100 when it is shorter), or the record.
struct SetupFileState {
  int open_code = 0;
  int read_code = 0;
  std::uintmax_t size = 0;          // bytes in the file (counted up to a megabyte)
  std::vector<std::uint8_t> start;  // its first bytes, up to a record's worth
  SetupRecord record;
};
SetupFileState InspectSetupFile(const std::string& path);
// What is wrong with the configuration file, for the sysop: missing,
// refused, shorter or longer than a record, or not a record at all (a
// length byte beyond its field), with the file, its size and what was
// expected; empty when it is a configuration.
std::string SetupFileProblem(const std::string& path, const SetupFileState& state);
// The file cannot serve as the configuration (all but "longer").
bool SetupFileRefused(const SetupFileState& state);
void DirWithBackslash(std::string& directory);
