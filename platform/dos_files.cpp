// The DOS file services on POSIX: path resolution, drives, directory search,
// rename and erase, and the file handle, record file and text file.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/process.h"
#include "platform/program_end.h"

namespace {

constexpr char kDefaultDrive = 'C';
constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kTextBufferSize = 4096;
constexpr mode_t kCreateMode = 0666;  // narrowed by the umask
constexpr mode_t kPrivateMode = 0660;
constexpr int kTempNameLimit = 10000;

char current_drive = kDefaultDrive;

// A DOS path taken apart: the drive named (if any), whether it starts at the
// root, and its non-empty components.
struct DosPathParts {
  std::optional<char> drive;
  bool rooted = false;
  std::vector<std::string> components;
};

// A DOS path resolved on the host: the host path and what was missing.
struct HostPath {
  std::string path;
  bool parent_missing = false;  // a component before the last does not exist
  bool last_found = false;      // the last component exists (in some case)
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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
    parts.drive = AsciiUpper(dos_path[0]);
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

std::string DriveVariableName(char drive) { return std::string("DOS_DRIVE_") + AsciiUpper(drive); }

std::optional<DosDriveRoots> chosen_roots;

// The host directory a drive letter stands for, without a trailing "/"
// unless it is the root.
std::string DriveRoot(char drive) {
  const char letter = AsciiUpper(drive);
  std::string root;
  if (chosen_roots && letter >= 'A' && letter <= 'Z') root = (*chosen_roots)[static_cast<std::size_t>(letter - 'A')];
  if (root.empty()) root = "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string JoinHost(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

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

HostPath ResolveDosPath(std::string_view dos_path) {
  if (dos_path.empty()) return HostPath{};
  return ResolveParts(SplitDosPath(dos_path));
}

// The DOS code for a failed call on `resolved`: a missing name is 3 when a
// directory on the way was missing, 2 when only the last one was.
int DosErrorForPath(int error_number, const HostPath& resolved) {
  if (error_number == ENOENT && resolved.parent_missing) return kDosPathNotFound;
  return DosErrorFromErrno(error_number);
}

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

// Opens a regular file only. The open never waits (a FIFO without a writer
// or a device would block it for ever), so it goes without waiting and the
// type is checked after: anything but a regular file is refused as an
// unreadable file is.
int OpenHost(const std::string& host_path, int flags, int& fd, mode_t create_mode = kCreateMode) {
  int result = -1;
  do {
    result = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, create_mode);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return errno == ENXIO ? EACCES : errno;  // a FIFO with no reader
  struct stat info {};
  if (::fstat(result, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(result);
    return EACCES;
  }
  ::fcntl(result, F_SETFL, ::fcntl(result, F_GETFL) & ~O_NONBLOCK);
  fd = result;
  return 0;
}

mode_t CreateModeBits(DosCreateMode create) { return create == DosCreateMode::kPrivate ? kPrivateMode : kCreateMode; }

// Writes all of a buffer; the DOS code of the first failure.
int WriteAll(int fd, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t result = ::write(fd, bytes + done, count - done);
    if (result < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (result == 0) return kDosDiskWriteError;
    done += static_cast<std::size_t>(result);
  }
  return kDosOk;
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

// --- DosFile ---------------------------------------------------------------

DosFile::~DosFile() { Close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int DosFile::Open(std::string_view dos_path, Mode mode) {
  Close();
  int flags = O_RDONLY;
  if (mode == Mode::kWrite) flags = O_WRONLY;
  if (mode == Mode::kReadWrite) flags = O_RDWR;
  if (mode == Mode::kAppend) flags = O_WRONLY | O_APPEND;
  const HostPath resolved = ResolveDosPath(dos_path);
  const int error_number = OpenHost(resolved.path, flags, fd_);
  return error_number == 0 ? kDosOk : DosErrorForPath(error_number, resolved);
}

int DosFile::Create(std::string_view dos_path) {
  Close();
  const HostPath resolved = ResolveDosPath(dos_path);
  const int error_number = OpenHost(resolved.path, O_RDWR | O_CREAT | O_TRUNC, fd_);
  return error_number == 0 ? kDosOk : DosErrorForPath(error_number, resolved);
}

int DosFile::CreateNew(std::string_view dos_path, Mode mode, DosCreateMode create) {
  Close();
  const HostPath resolved = ResolveDosPath(dos_path);
  if (resolved.last_found) return kDosFileExists;
  const int access = mode == Mode::kAppend ? (O_WRONLY | O_APPEND) : O_RDWR;
  const int error_number = OpenHost(resolved.path, access | O_CREAT | O_EXCL, fd_, CreateModeBits(create));
  return error_number == 0 ? kDosOk : DosErrorForPath(error_number, resolved);
}

int DosFile::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosFileNotOpen;
  auto* bytes = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t result = ::read(fd_, bytes + got, count - got);
    if (result < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (result == 0) break;
    got += static_cast<std::size_t>(result);
  }
  return kDosOk;
}

int DosFile::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return kDosFileNotOpen;
  return WriteAll(fd_, buffer, count);
}

int DosFile::Seek(std::int64_t offset) {
  if (fd_ < 0) return kDosFileNotOpen;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int DosFile::SeekEnd() {
  if (fd_ < 0) return kDosFileNotOpen;
  if (::lseek(fd_, 0, SEEK_END) < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int DosFile::Truncate() {
  if (fd_ < 0) return kDosFileNotOpen;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return DosErrorFromErrno(errno);
  int result = -1;
  do {
    result = ::ftruncate(fd_, position);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int DosFile::Close() {
  if (fd_ < 0) return kDosOk;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close reports EINTR; retrying could
  // close someone else's.
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kDosOk;
}

// --- RecordFile ------------------------------------------------------------

int RecordFile::Reset(std::string_view dos_path) { return file_.Open(dos_path, DosFile::Mode::kReadWrite); }

int RecordFile::Rewrite(std::string_view dos_path) { return file_.Create(dos_path); }

int RecordFile::ReadRecord(std::uint8_t* record) {
  if (!file_.IsOpen()) return kDosFileNotOpen;
  std::size_t got = 0;
  const int code = file_.Read(record, record_size_, got);
  if (code != kDosOk) return code;
  return got == record_size_ ? kDosOk : kDosReadPastEof;
}

int RecordFile::WriteRecord(const std::uint8_t* record) { return file_.Write(record, record_size_); }

int RecordFile::Seek(std::int64_t record_number) {
  return file_.Seek(record_number * static_cast<std::int64_t>(record_size_));
}

int RecordFile::Close() { return file_.Close(); }

// --- TextFile --------------------------------------------------------------

int TextFile::Reset(std::string_view dos_path) {
  Close();
  buffer_.clear();
  position_ = 0;
  at_ctrl_z_ = false;
  writing_ = false;
  return file_.Open(dos_path, DosFile::Mode::kRead);
}

int TextFile::Rewrite(std::string_view dos_path) {
  Close();
  buffer_.clear();
  position_ = 0;
  at_ctrl_z_ = false;
  const int code = file_.Create(dos_path);
  writing_ = code == kDosOk;
  return code;
}

int TextFile::CreateNew(std::string_view dos_path, DosCreateMode create) {
  Close();
  buffer_.clear();
  position_ = 0;
  at_ctrl_z_ = false;
  // Appending like every other writer: lines that write to the new file
  // before this one's first write are never overwritten.
  const int code = file_.CreateNew(dos_path, DosFile::Mode::kAppend, create);
  writing_ = code == kDosOk;
  return code;
}

int TextFile::Append(std::string_view dos_path) {
  Close();
  buffer_.clear();
  position_ = 0;
  at_ctrl_z_ = false;
  int code = file_.Open(dos_path, DosFile::Mode::kAppend);
  if (code != kDosOk) {
    file_.Close();
    return code;
  }
  writing_ = true;
  return kDosOk;
}

int TextFile::Fill() {
  if (position_ < buffer_.size()) return kDosOk;
  buffer_.resize(kTextBufferSize);
  position_ = 0;
  std::size_t got = 0;
  const int code = file_.Read(buffer_.data(), buffer_.size(), got);
  buffer_.resize(got);
  return code;
}

bool TextFile::Eof() {
  if (!file_.IsOpen() || writing_ || at_ctrl_z_) return true;
  if (Fill() != kDosOk || position_ >= buffer_.size()) return true;
  if (buffer_[position_] == kCtrlZ) at_ctrl_z_ = true;
  return at_ctrl_z_;
}

int TextFile::ReadLine(std::string& line, std::size_t max_length) {
  line.clear();
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (writing_) return kDosFileNotOpenForInput;
  while (!at_ctrl_z_) {
    const int code = Fill();
    if (code != kDosOk) return code;
    if (position_ >= buffer_.size()) break;  // end of file
    const char c = buffer_[position_];
    if (c == kCtrlZ) {
      at_ctrl_z_ = true;
      break;
    }
    ++position_;
    if (c == '\n') break;
    if (c == '\r') {
      const int next_code = Fill();
      if (next_code != kDosOk) return next_code;
      if (position_ < buffer_.size() && buffer_[position_] == '\n') {
        ++position_;
        break;
      }
    }
    if (line.size() < max_length) line.push_back(c);
  }
  return kDosOk;
}

int TextFile::Write(std::string_view text) {
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (!writing_) return kDosFileNotOpenForOutput;
  buffer_.insert(buffer_.end(), text.begin(), text.end());
  if (buffer_.size() >= kTextBufferSize) return Flush();
  return kDosOk;
}

int TextFile::WriteLine(std::string_view text) {
  const int code = Write(text);
  return code != kDosOk ? code : Write("\r\n");
}

int TextFile::Flush() {
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (!writing_ || buffer_.empty()) return kDosOk;
  const int code = file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return code;
}

int TextFile::Close() {
  if (!file_.IsOpen()) return kDosOk;
  const int flush_code = writing_ ? Flush() : kDosOk;
  const int close_code = file_.Close();
  writing_ = false;
  buffer_.clear();
  position_ = 0;
  at_ctrl_z_ = false;
  return flush_code != kDosOk ? flush_code : close_code;
}

TextFile::~TextFile() { Close(); }

// --- DosNewFile ------------------------------------------------------------

namespace {

DosNewFile::StepHook new_file_step_hook = nullptr;
bool unnamed_allowed = true;


// A directory that is missing on the way or at its end is "path not found".
int DosErrorForDirectory(int error_number) {
  if (error_number == ENOENT || error_number == ENOTDIR) return kDosPathNotFound;
  return DosErrorFromErrno(error_number);
}

std::string TempName(std::string_view tag, int number) {
  std::string digits = std::to_string(number);
  return std::string(tag) + std::string(4 - std::min<std::size_t>(digits.size(), 4), '0') + digits + ".TMP";
}

// The file's name under /proc, through which an unnamed file is linked.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void DosNewFile::SetStepHook(StepHook hook) { new_file_step_hook = hook; }
void DosNewFile::AllowUnnamed(bool allowed) { unnamed_allowed = allowed; }

DosNewFile::~DosNewFile() { Discard(); }

DosNewFile::DosNewFile(DosNewFile&& other) noexcept
    : fd_(other.fd_),
      host_dir_(std::move(other.host_dir_)),
      temp_path_(std::move(other.temp_path_)),
      tag_(std::move(other.tag_)),
      flushed_(other.flushed_) {
  other.fd_ = -1;
  other.temp_path_.clear();
}

DosNewFile& DosNewFile::operator=(DosNewFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    host_dir_ = std::move(other.host_dir_);
    temp_path_ = std::move(other.temp_path_);
    tag_ = std::move(other.tag_);
    flushed_ = other.flushed_;
    other.fd_ = -1;
    other.temp_path_.clear();
  }
  return *this;
}

void DosNewFile::Reached(Step step) const {
  if (new_file_step_hook != nullptr) new_file_step_hook(tag_, step);
}

int DosNewFile::Create(std::string_view dos_directory, std::string_view tag, DosCreateMode create) {
  Discard();
  tag_ = tag;
  flushed_ = false;
  host_dir_ = dos_directory.empty() ? "." : ResolveDosPath(dos_directory).path;
  const mode_t mode = CreateModeBits(create);
  // An unnamed file can only be named through /proc.
  if (unnamed_allowed && ::access("/proc/self/fd", X_OK) == 0) {
    int fd = -1;
    do {
      fd = ::open(host_dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd_ = fd;
      Reached(Step::kCreated);
      return kDosOk;
    }
    // A kernel or file system without O_TMPFILE (EISDIR, EOPNOTSUPP), or a
    // directory where it fails: a named create there says what is wrong.
  }
  for (int number = 0; number < kTempNameLimit; ++number) {
    const std::string path = JoinHost(host_dir_, TempName(tag_, number));
    int fd = -1;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return DosErrorForDirectory(errno);
    fd_ = fd;
    temp_path_ = path;
    Reached(Step::kCreated);
    return kDosOk;
  }
  return kDosFileExists;
}

int DosNewFile::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return kDosFileNotOpen;
  const int code = WriteAll(fd_, buffer, count);
  if (code == kDosOk) Reached(Step::kWrote);
  return code;
}

int DosNewFile::Flush() {
  if (flushed_) return kDosOk;
  int result = -1;
  do {
    result = ::fsync(fd_);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  flushed_ = true;
  Reached(Step::kFlushed);
  return kDosOk;
}

// Gives an unnamed file a temporary name, for a rename over another file.
int DosNewFile::NameTemporary() {
  const std::string source = ProcFdPath(fd_);
  for (int number = 0; number < kTempNameLimit; ++number) {
    const std::string path = JoinHost(host_dir_, TempName(tag_, number));
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_path_ = path;
      return kDosOk;
    }
    if (errno != EEXIST) return DosErrorForDirectory(errno);
  }
  return kDosFileExists;
}

int DosNewFile::Link(std::string_view dos_path) {
  if (fd_ < 0) return kDosFileNotOpen;
  const HostPath target = ResolveDosPath(dos_path);
  if (target.parent_missing) return kDosPathNotFound;
  if (target.last_found) return kDosFileExists;
  int code = Flush();
  if (code != kDosOk) return code;
  int result = -1;
  if (temp_path_.empty()) {
    result = ::linkat(AT_FDCWD, ProcFdPath(fd_).c_str(), AT_FDCWD, target.path.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    result = ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target.path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      // No no-replace rename here: a hard link never replaces either.
      result = ::link(temp_path_.c_str(), target.path.c_str());
      if (result == 0) ::unlink(temp_path_.c_str());
    }
  }
  if (result != 0) {
    const int error_number = errno;
    return error_number == EEXIST ? kDosFileExists : DosErrorForPath(error_number, target);
  }
  temp_path_.clear();
  Reached(Step::kNamed);
  Discard();
  return kDosOk;
}

int DosNewFile::Replace(std::string_view dos_path) {
  if (fd_ < 0) return kDosFileNotOpen;
  const HostPath target = ResolveDosPath(dos_path);
  if (target.parent_missing) return kDosPathNotFound;
  int code = Flush();
  if (code == kDosOk && temp_path_.empty()) code = NameTemporary();
  if (code != kDosOk) return code;
  if (::rename(temp_path_.c_str(), target.path.c_str()) != 0) return DosErrorForPath(errno, target);
  temp_path_.clear();
  Reached(Step::kNamed);
  Discard();
  return kDosOk;
}

void DosNewFile::Discard() {
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
