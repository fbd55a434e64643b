#include "fuzz/fuzz_support.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/process/clock.h"
#include "platform/process/exit_reason.h"
#include "platform/line/fossil.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "runtime/drop_files.h"
#include "runtime/start_up.h"
#include "runtime/supervise.h"
#include "session/caller_info.h"
#include "terminal/port.h"
#include "tests/support/terminal_state.h"

namespace fuzz_support {

namespace {

namespace fs = std::filesystem;

constexpr int kSocketBufferBytes = 1 << 20;
const DosDateTime kStartTime{2026, 12, 20, 14, 30, 15, 42};

ManualClock clock;

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(ScratchDir(), ignored);
}

}  // namespace

void PropertyFailed(std::string_view what) {
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

const std::string& ScratchDir() {
  // Never destroyed: the exit procedure that removes it runs after the
  // destructors of statics made before it.
  static const std::string& dir = *[] {
    std::string pattern = (fs::temp_directory_path() / "vorn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) PropertyFailed("no scratch directory");
    fs::current_path(pattern);
    std::atexit(RemoveScratch);
    return new std::string(pattern + "/");
  }();
  return dir;
}

void ClearScratch() {
  for (const auto& entry : fs::directory_iterator(ScratchDir())) fs::remove_all(entry.path());
}

void WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(ScratchDir() + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) PropertyFailed("cannot write a scratch file");
}

void ResetDoor() {
  ScratchDir();
  ResetProgramEnd();
  ResetCallerInfo();
  ScreenReset();
  clock.Set(kStartTime);
  SetClock(&clock);
  SetProgramPath(ScratchDir() + "vorn");
  CallerInfo.ProgramDirectory = ScratchDir();
  CallerInfo.LocalMode = true;
  CallerInfo.OutBuffer = true;
  CallerInfo.TimeLeft = 60;
  ResetTerminalState();
}

void ExpectDropFileRefusal(int exit_code, std::string_view what) {
  Expect(exit_code == kExitNoDorinfo || exit_code == kExitNoExitInfo, "a refusal without the door's exit code");
  Expect(!what.empty(), "a refusal that says nothing");
}

void ExpectDoorReadsDropFiles(std::string_view dorinfo, std::string_view exitinfo) {
  ClearScratch();
  WriteScratchFile("DORINFO1.DEF", dorinfo);
  WriteScratchFile("EXITINFO.BBS", exitinfo);
  CallerInfo.DorinfoFileName = "DORINFO1.DEF";
  CallerInfo.UseExitInfo = true;
  Expect(RunsToTheEnd([] { GetDorinfo(); }), "the door's reader refused a converted DORINFO1.DEF");
  Expect(!CallerInfo.FirstName.Str().empty(), "a converted DORINFO1.DEF without the caller's name");
}

bool RunsToTheEnd(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd&) {
    return false;
  }
  return true;
}

Caller::Caller() {
  std::array<int, 2> fds{-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()) != 0) PropertyFailed("no socket pair");
  door_fd_ = fds[0];
  caller_fd_ = fds[1];
  for (int fd : fds) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
  }
  FossilResetForTests();
  FossilSetConfig(FossilParseConfig("fd:" + std::to_string(door_fd_)));
  CallerInfo.LocalMode = false;
  if (!FossilPresent()) PropertyFailed("the driver does not take the socket");
  // The clock's minute is charged now, so the door's writes do not tick.
  SuperviseSession();
  CallerInfo.TimeLeft = 60;
}

Caller::~Caller() {
  FossilResetForTests();
  FossilSetConfig(std::nullopt);
  close(door_fd_);
  close(caller_fd_);
}

void Caller::Type(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t sent = send(caller_fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
    if (sent <= 0) PropertyFailed("the line does not take the typed bytes");
    done += static_cast<std::size_t>(sent);
  }
}

void Caller::Discard() {
  FossilDrain(0);
  std::array<char, 65536> buffer{};
  while (recv(caller_fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
  }
}

}  // namespace fuzz_support
