// The DOS file services on POSIX: a number sequence that the lines sharing
// a directory take turns at, kept in a small text file under a lock.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files_host.h"

using namespace dos_host;

namespace {

constexpr std::size_t kDigits = 8;

// The number the file holds: eight hexadecimal digits at its start; any
// other content counts as none.
std::uint32_t StoredNumber(int fd) {
  char text[kDigits] = {};
  ssize_t got = -1;
  do {
    got = ::pread(fd, text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(kDigits)) return 0;
  std::uint32_t number = 0;
  for (char c : text) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (value < 0) return 0;
    number = number << 4 | static_cast<std::uint32_t>(value);
  }
  return number;
}

// Holds the file's lock for as long as it lives; another holder (a line
// between its read and its write) keeps it a moment only.
class HeldLock {
 public:
  explicit HeldLock(int fd) : fd_(fd) {
    int result = -1;
    do {
      result = ::flock(fd_, LOCK_EX);
    } while (result < 0 && errno == EINTR);
    error_ = result < 0 ? errno : 0;
  }
  ~HeldLock() {
    if (error_ == 0) ::flock(fd_, LOCK_UN);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace

int DosNextSequenceNumber(std::string_view dos_path, std::uint32_t floor, std::uint32_t& next) {
  const HostPath resolved = ResolveDosPath(dos_path);
  if (resolved.path.empty()) return kDosPathNotFound;
  int fd = -1;
  if (int error = OpenHost(resolved.path, O_RDWR | O_CREAT | O_NOFOLLOW, fd, kPrivateMode); error != 0) {
    return DosErrorForPath(error, resolved);
  }
  int code = kDosOk;
  {
    const HeldLock lock(fd);
    if (lock.error() != 0) {
      code = DosErrorFromErrno(lock.error());
    } else {
      const std::uint32_t stored = StoredNumber(fd);
      const std::uint32_t number = stored + 1 > floor ? stored + 1 : floor;
      static constexpr char kHex[] = "0123456789ABCDEF";
      char text[kDigits + 2] = {};
      for (std::size_t i = 0; i < kDigits; ++i) text[i] = kHex[(number >> (4 * (kDigits - 1 - i))) & 0xF];
      text[kDigits] = '\r';
      text[kDigits + 1] = '\n';
      ssize_t wrote = -1;
      do {
        wrote = ::pwrite(fd, text, sizeof text, 0);
      } while (wrote < 0 && errno == EINTR);
      if (wrote < 0) {
        code = DosErrorFromErrno(errno);
      } else if (wrote != static_cast<ssize_t>(sizeof text) || ::ftruncate(fd, sizeof text) != 0) {
        code = kDosDiskWriteError;
      } else {
        next = number;
      }
    }
  }
  ::close(fd);
  return code;
}
