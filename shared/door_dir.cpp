#include "shared/door_dir.h"

#include "platform/process.h"

std::string DoorDirFromEnvironment() {
  std::string dir = ProcessEnvironmentText(kDoorDirVariable);
  if (dir.empty()) return "";
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}
