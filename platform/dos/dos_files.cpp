// The DOS file services on POSIX, paths: path resolution, drives, the
// current directory, directory search, rename and erase. The file handle and
// record file, the text file and the new file are in dos_file_handle.cpp,
// dos_text_file.cpp and dos_new_file.cpp.
#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/dos/dos_files_host.h"
#include "platform/process/process.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"

using namespace dos_host;

namespace {

constexpr char kDefaultDrive = 'C';

char current_drive = kDefaultDrive;

// A DOS path taken apart: the drive named (if any), whether it starts at the
// root, and its non-empty components.
struct DosPathParts {
  std::optional<char> drive;
  bool rooted = false;
  std::vector<std::string> components;
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

DosPathParts SplitDosPath(std::string_view dos_path) {
  DosPathParts parts;
  if (dos_path.size() >= 2 && dos_path[1] == ':' && IsDriveLetter(dos_path[0])) {
    parts.drive = AsciiUpperChar(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  parts.rooted = !dos_path.empty() && IsPathSeparator(dos_path.front());
  std::string component;
  for (char c : dos_path) {
    if (IsPathSeparator(c)) {
      if (!component.empty()) parts.components.push_back(std::move(component));
      component.clear();
    } else {
      component.push_back(c);
    }
  }
  if (!component.empty()) parts.components.push_back(std::move(component));
  return parts;
}

std::string DriveVariableName(char drive) { return std::string("DOS_DRIVE_") + AsciiUpperChar(drive); }

std::optional<DosDriveRoots> chosen_roots;

// The host directory a drive letter stands for, without a trailing "/"
// unless it is the root.
std::string DriveRoot(char drive) {
  const char letter = AsciiUpperChar(drive);
  std::string root;
  if (chosen_roots && letter >= 'A' && letter <= 'Z') root = (*chosen_roots)[static_cast<std::size_t>(letter - 'A')];
  if (root.empty()) root = "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string dos_host::JoinHost(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

namespace {

bool HostEntryExists(const std::string& host_path) {
  struct stat info {};
  return ::lstat(host_path.c_str(), &info) == 0;
}

// The entry names of a host directory ("." and ".." left out), sorted;
// nullopt when the directory cannot be read.
std::optional<std::vector<std::string>> ListHostDirectory(const std::string& host_dir) {
  DIR* dir = ::opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The on-disk spelling of `name` inside `host_dir`: the exact name when it
// exists, else the first (in sorted order) that differs only in case.
std::optional<std::string> FindEntryIgnoringCase(const std::string& host_dir, const std::string& name) {
  if (HostEntryExists(JoinHost(host_dir, name))) return name;
  auto names = ListHostDirectory(host_dir);
  if (!names) return std::nullopt;
  for (const auto& candidate : *names) {
    if (SameIgnoringCase(candidate, name)) return candidate;
  }
  return std::nullopt;
}

// The host directory a path's walk starts from ("" is the current directory).
std::string StartDirectory(const DosPathParts& parts) {
  if (parts.rooted) return DriveRoot(parts.drive.value_or(current_drive));
  if (parts.drive && *parts.drive != current_drive) return DriveRoot(*parts.drive);
  return "";
}

HostPath ResolveParts(const DosPathParts& parts) {
  HostPath result;
  result.path = StartDirectory(parts);
  bool missing = false;
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& component = parts.components[i];
    const bool last = i + 1 == parts.components.size();
    if (component == "." || component == "..") {
      // ".." stays literal: the host resolves it, symbolic links included.
      if (component == "..") result.path = JoinHost(result.path, component);
      if (last) result.last_found = !missing && HostEntryExists(result.path.empty() ? "." : result.path);
      continue;
    }
    std::optional<std::string> on_disk;
    if (!missing) on_disk = FindEntryIgnoringCase(result.path, component);
    if (on_disk) {
      result.path = JoinHost(result.path, *on_disk);
      if (last) result.last_found = true;
    } else {
      result.path = JoinHost(result.path, component);
      if (!last) {
        missing = true;
        result.parent_missing = true;
      }
    }
  }
  if (result.path.empty()) result.path = ".";
  return result;
}

}  // namespace

HostPath dos_host::ResolveDosPath(std::string_view dos_path) {
  if (dos_path.empty()) return HostPath{};
  // No name on the host holds a NUL: the system would cut the path there,
  // somewhere else than the one meant. Such a path leads nowhere.
  if (dos_path.find('\0') != std::string_view::npos) return HostPath{"", true, false};
  return ResolveParts(SplitDosPath(dos_path));
}

int dos_host::DosErrorForPath(int error_number, const HostPath& resolved) {
  if (error_number == ENOENT && resolved.parent_missing) return kDosPathNotFound;
  return DosErrorFromErrno(error_number);
}

namespace {

// ASCII case-insensitive match of "*" (any run) and "?" (one character).
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// DOS matching: an extension of ".*" also matches a name without extension
// ("*.*" finds every entry, "README.*" finds README).
bool DosPatternMatch(std::string_view pattern, std::string_view name) {
  if (WildcardMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

DosDriveRoots DosDriveRootsFromEnvironment() {
  DosDriveRoots roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    roots[static_cast<std::size_t>(letter - 'A')] = ProcessEnvironmentText(DriveVariableName(letter).c_str());
  }
  return roots;
}

void DosSetDriveRoots(std::optional<DosDriveRoots> roots) { chosen_roots = std::move(roots); }

const std::optional<DosDriveRoots>& DosChosenDriveRoots() { return chosen_roots; }

std::string DosToHostPath(std::string_view dos_path) { return ResolveDosPath(dos_path).path; }

std::string DosToAbsoluteHostPath(std::string_view dos_path) {
  std::string host = DosToHostPath(dos_path);
  if (!host.empty() && host.front() == '/') return host;
  std::string current = DosGetCurrentDir();
  if (current.empty()) return host.empty() ? "." : host;
  if (host.empty() || host == ".") return current;
  return JoinHost(current, host);
}

namespace {

std::string DirectoryHostPath(std::string_view dos_path) {
  const std::string host = DosToHostPath(dos_path);
  return host.empty() ? "." : host;
}

}  // namespace

int DosDirectoryUsable(std::string_view dos_path) {
  const std::string host = DirectoryHostPath(dos_path);
  struct stat status {};
  if (::stat(host.c_str(), &status) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR) return kDosPathNotFound;
    return DosErrorFromErrno(error_number);
  }
  if (!S_ISDIR(status.st_mode)) return kDosPathNotFound;
  if (::access(host.c_str(), R_OK | X_OK) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int DosDirectoryWritable(std::string_view dos_path) {
  const std::string host = DirectoryHostPath(dos_path);
  if (::access(host.c_str(), W_OK | X_OK) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int DosErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kDosAccessDenied;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EBADF: return kDosInvalidHandle;
    case EXDEV: return kDosNotSameDevice;
    case EEXIST: return kDosFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskWriteError;
    case EROFS: return kDosWriteProtected;
    default: return kDosHardwareFailure;
  }
}

void IoCheck(int code, std::source_location where) {
  if (code != kDosOk) RunError(code, where);
}

char DosCurrentDrive() { return current_drive; }

std::string DosGetCurrentDir() {
  std::vector<char> buffer(256);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
}

int DosChangeDir(std::string_view dos_path) {
  if (dos_path.empty()) return kDosOk;
  const DosPathParts parts = SplitDosPath(dos_path);
  if (parts.drive && !parts.rooted && parts.components.empty()) {
    current_drive = *parts.drive;
    return kDosOk;
  }
  const HostPath resolved = ResolveParts(parts);
  if (::chdir(resolved.path.c_str()) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR) return kDosPathNotFound;
    return DosErrorFromErrno(error_number);
  }
  if (parts.drive) current_drive = *parts.drive;
  return kDosOk;
}

int DosRestoreDir(char drive, const std::string& host_dir) {
  current_drive = drive;
  if (host_dir.empty()) return kDosOk;
  if (::chdir(host_dir.c_str()) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR) return kDosPathNotFound;
    return DosErrorFromErrno(error_number);
  }
  return kDosOk;
}

std::vector<std::string> DosFindFiles(std::string_view dos_pattern, DosSearch search) {
  std::size_t name_start = 0;
  if (dos_pattern.size() >= 2 && dos_pattern[1] == ':' && IsDriveLetter(dos_pattern[0])) name_start = 2;
  for (std::size_t i = name_start; i < dos_pattern.size(); ++i) {
    if (IsPathSeparator(dos_pattern[i])) name_start = i + 1;
  }
  const std::string_view directory_part = dos_pattern.substr(0, name_start);
  const std::string_view name_pattern = dos_pattern.substr(name_start);
  std::vector<std::string> found;
  if (name_pattern.empty()) return found;

  std::string host_dir;
  if (!directory_part.empty()) {
    const HostPath resolved = ResolveDosPath(directory_part);
    if (resolved.parent_missing) return found;
    host_dir = resolved.path;
  }
  auto names = ListHostDirectory(host_dir);
  if (!names) return found;
  for (const auto& name : *names) {
    if (!DosPatternMatch(name_pattern, name)) continue;
    if (search == DosSearch::kFilesOnly) {
      struct stat info {};
      const std::string path = host_dir.empty() ? name : host_dir + "/" + name;
      if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    }
    found.push_back(name);
  }
  return found;
}

int DosRename(std::string_view old_path, std::string_view new_path) {
  const HostPath from = ResolveDosPath(old_path);
  if (!from.last_found) return from.parent_missing ? kDosPathNotFound : kDosFileNotFound;
  const HostPath to = ResolveDosPath(new_path);
  if (to.parent_missing) return kDosPathNotFound;

  // The target spelled as given, in the directory as it is on disk.
  std::string target = to.path;
  if (to.last_found) {
    struct stat from_info {};
    struct stat to_info {};
    const bool same_file = ::lstat(from.path.c_str(), &from_info) == 0 &&
                           ::lstat(to.path.c_str(), &to_info) == 0 &&
                           from_info.st_dev == to_info.st_dev && from_info.st_ino == to_info.st_ino;
    if (!same_file) return kDosAccessDenied;
    // A change of case only: the new spelling replaces the old one.
    const auto slash = to.path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : to.path.substr(0, slash + 1);
    const DosPathParts parts = SplitDosPath(new_path);
    target = directory + parts.components.back();
    if (target == from.path) return kDosOk;
  }

  if (::renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return kDosOk;
  int error_number = errno;
  if (error_number == EINVAL || error_number == ENOSYS || error_number == ENOTSUP) {
    // The file system has no no-replace rename: a hard link fails on an
    // existing name just the same.
    if (::link(from.path.c_str(), target.c_str()) != 0) {
      error_number = errno;
    } else {
      if (::unlink(from.path.c_str()) == 0) return kDosOk;
      error_number = errno;
      ::unlink(target.c_str());
    }
  }
  if (error_number == EEXIST || error_number == ENOTEMPTY) return kDosAccessDenied;
  return DosErrorForPath(error_number, to);
}

int DosErase(std::string_view dos_path) {
  const HostPath resolved = ResolveDosPath(dos_path);
  if (::unlink(resolved.path.c_str()) != 0) return DosErrorForPath(errno, resolved);
  return kDosOk;
}
