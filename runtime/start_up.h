// The runtime start-up: fills the session record's defaults from the
// command line and the environment.
#pragma once

#include <string>
#include <vector>

#include "session/caller_info.h"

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

// Sets the program path ProgramDir works from (start-up does; tests may).
void SetProgramPath(const std::string& path);
