#include "shared/door_dir.h"

#include <cstdlib>

std::string DoorDirFromEnvironment() {
  const char* value = std::getenv(kDoorDirVariable);
  if (value == nullptr || *value == '\0') return "";
  std::string dir = value;
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}
