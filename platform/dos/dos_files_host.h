// The host side the DOS file services share between their sources: a DOS
// path resolved on the host, the open of a regular file, whole writes and the
// error codes they give. Only the platform's DOS file sources include it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"

namespace dos_host {

constexpr mode_t kCreateMode = 0666;  // narrowed by the umask
constexpr mode_t kPrivateMode = 0660;

// A DOS path resolved on the host: the host path and what was missing.
struct HostPath {
  std::string path;
  bool parent_missing = false;  // a component before the last does not exist
  bool last_found = false;      // the last component exists (in some case)
};

HostPath ResolveDosPath(std::string_view dos_path);

// The DOS code for a failed call on `resolved`: a missing name is 3 when a
// directory on the way was missing, 2 when only the last one was.
int DosErrorForPath(int error_number, const HostPath& resolved);

std::string JoinHost(const std::string& base, std::string_view name);

// Opens a regular file only. The open never waits (a FIFO without a writer
// or a device would block it for ever), so it goes without waiting and the
// type is checked after: anything but a regular file is refused as an
// unreadable file is. Gives 0 or the errno of the failure.
int OpenHost(const std::string& host_path, int flags, int& fd, mode_t create_mode = kCreateMode);

mode_t CreateModeBits(DosCreateMode create);

// Writes all of a buffer; the DOS code of the first failure.
int WriteAll(int fd, const void* buffer, std::size_t count);

}  // namespace dos_host
