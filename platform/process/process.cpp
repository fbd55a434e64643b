#include "platform/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

std::optional<std::string> ProcessEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string ProcessEnvironmentText(const char* name) { return ProcessEnvironmentValue(name).value_or(""); }

std::string ProcessExecutablePath(const std::string& fallback) {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return fallback;
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ProcessAbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string cwd;
  for (std::size_t size = 4096; size <= 1 << 20; size *= 2) {
    cwd.resize(size);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
      cwd.resize(std::char_traits<char>::length(cwd.c_str()));
      break;
    }
    cwd.clear();
    if (errno != ERANGE) break;
  }
  if (cwd.empty()) return path;
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  if (cwd.back() != '/') cwd += '/';
  return cwd + rest;
}

void ProcessSetEnvironmentValue(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool ProcessWriteDescriptor(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ProcessErrorText(const std::string& text) { std::fputs(text.c_str(), stderr); }

void ProcessOpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the ones below it are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool ProcessStandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
