// Reads the sysop's configuration record from the program directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/pstr.h"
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

void ReadSetup();

// What the door would find in a configuration file, without ending: why it
// cannot be opened for reading and writing (2 when it is not there), or why
// its record cannot be read (100 when it is shorter), or the record.
struct SetupFileState {
  int open_code = 0;
  int read_code = 0;
  SetupRecord record;
};
SetupFileState InspectSetupFile(const std::string& path);
void DirWithBackslash(std::string& directory);
