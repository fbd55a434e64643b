#include "shared/door_dir.h"

#include "platform/process/process.h"

#ifndef VORN_INSTALLED_DOOR_DIR
#define VORN_INSTALLED_DOOR_DIR "/var/lib/vorn"
#endif

std::string DoorDirFromEnvironment() {
  std::string dir = ProcessEnvironmentText(kDoorDirVariable);
  if (dir.empty()) return "";
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

std::string DefaultDoorDir(const std::string& program_dir) {
  std::string dir = program_dir;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.find_last_of('/');
  if (dir.substr(slash == std::string::npos ? 0 : slash + 1) == "bin") return VORN_INSTALLED_DOOR_DIR "/";
  return program_dir;
}
