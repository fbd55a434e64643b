// The DOS file services on POSIX: the file handle and the record file, and
// the host open and write they rest on.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files_host.h"

using namespace dos_host;

int dos_host::OpenHost(const std::string& host_path, int flags, int& fd, mode_t create_mode) {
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

mode_t dos_host::CreateModeBits(DosCreateMode create) { return create == DosCreateMode::kPrivate ? kPrivateMode : kCreateMode; }

int dos_host::WriteAll(int fd, const void* buffer, std::size_t count) {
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

DosFile::~DosFile() { (void)Close(); }  // a destructor has no one to tell; writers close and check first

DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    (void)Close();  // the handle given up; an owner that cared closed it first
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int DosFile::Open(std::string_view dos_path, Mode mode) {
  (void)Close();  // a handle still open is given up for the new file
  int flags = O_RDONLY;
  if (mode == Mode::kWrite) flags = O_WRONLY;
  if (mode == Mode::kReadWrite) flags = O_RDWR;
  if (mode == Mode::kAppend) flags = O_WRONLY | O_APPEND;
  const HostPath resolved = ResolveDosPath(dos_path);
  const int error_number = OpenHost(resolved.path, flags, fd_);
  return error_number == 0 ? kDosOk : DosErrorForPath(error_number, resolved);
}

int DosFile::Create(std::string_view dos_path) {
  (void)Close();  // a handle still open is given up for the new file
  const HostPath resolved = ResolveDosPath(dos_path);
  const int error_number = OpenHost(resolved.path, O_RDWR | O_CREAT | O_TRUNC, fd_);
  return error_number == 0 ? kDosOk : DosErrorForPath(error_number, resolved);
}

int DosFile::CreateNew(std::string_view dos_path, Mode mode, DosCreateMode create) {
  (void)Close();  // a handle still open is given up for the new file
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
