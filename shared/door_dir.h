// The door's directory named by the environment, shared by the door and the
// setup program: where the configuration and the logs live when the
// programs are installed apart from them.
#pragma once

#include <string>

inline constexpr const char* kDoorDirVariable = "VORN_DIR";
// The descriptor on which vorn-run takes the door's account of the call
// ("registered as Jansen_1.DON") for its call log.
inline constexpr const char* kOutcomeFdVariable = "VORN_OUTCOME_FD";

// VORN_DIR ending in a separator, or empty when it is unset or empty.
std::string DoorDirFromEnvironment();

// The door directory when VORN_DIR does not name one, from the directory of
// the door program (ending in a separator): an installed door (one in a
// directory named bin) keeps its files in the installation's door directory,
// /var/lib/vorn; any other keeps them beside itself.
std::string DefaultDoorDir(const std::string& program_dir);
