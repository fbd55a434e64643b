// The DOS file services on POSIX: the new file, written unnamed (or under a
// temporary name) and named only when whole.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/dos/dos_files_host.h"

using namespace dos_host;

namespace {

constexpr int kTempNameLimit = 10000;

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

// A writer holds a lock on its file from the create on, so a temporary name
// nobody holds is one a writer that was cut off left behind. A new file is
// nobody else's, so the lock is always had.
void HoldWhileWriting(int fd) {
  int result = -1;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result < 0 && errno == EINTR);
}

bool AsciiSameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsTempNameOf(std::string_view name, std::string_view tag) {
  if (name.size() != tag.size() + 8 || !AsciiSameIgnoringCase(name.substr(0, tag.size()), tag)) return false;
  for (std::size_t i = tag.size(); i < tag.size() + 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return AsciiSameIgnoringCase(name.substr(tag.size() + 4), ".TMP");
}

// The file's name under /proc, through which an unnamed file is linked.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

void DosNewFile::SetStepHook(StepHook hook) { new_file_step_hook = hook; }

int DosRemoveStaleTemporaries(std::string_view dos_directory, std::string_view tag) {
  const std::string host_dir = dos_directory.empty() ? "." : ResolveDosPath(dos_directory).path;
  if (host_dir.empty()) return 0;
  std::string pattern(dos_directory);
  if (!pattern.empty() && !IsPathSeparator(pattern.back())) pattern += '\\';
  const std::vector<std::string> names = DosFindFiles(pattern + std::string(tag) + "????.TMP", DosSearch::kFilesOnly);
  const std::time_t now_s = std::time(nullptr);
  int removed = 0;
  for (const std::string& name : names) {
    if (!IsTempNameOf(name, tag)) continue;
    const std::string path = JoinHost(host_dir, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Held by no writer, and not one a writer made a moment ago and is about
    // to lock; still the same file when it goes.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && now_s - opened.st_mtime >= kStaleTemporaryAge_s &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}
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
  // A directory that leads nowhere (a NUL in it) is no directory at all.
  if (host_dir_.empty()) return kDosPathNotFound;
  const mode_t mode = CreateModeBits(create);
  // An unnamed file can only be named through /proc.
  if (unnamed_allowed && ::access("/proc/self/fd", X_OK) == 0) {
    int fd = -1;
    do {
      fd = ::open(host_dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      fd_ = fd;
      HoldWhileWriting(fd_);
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
    HoldWhileWriting(fd_);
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

