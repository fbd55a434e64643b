// The door's directory named by the environment, shared by the door and the
// setup program: where the configuration and the logs live when the
// programs are installed apart from them.
#pragma once

#include <string>

inline constexpr const char* kDoorDirVariable = "VORN_DIR";

// VORN_DIR ending in a separator, or empty when it is unset or empty.
std::string DoorDirFromEnvironment();
