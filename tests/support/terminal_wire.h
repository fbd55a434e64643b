// A fixture for tests of the door's terminal I/O with a real caller: one end
// of a socket pair is the door's port (FOSSIL=fd:N), the test holds the
// other and reads the exact bytes on the wire.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "localscreen/ansi_interpret.h"
#include "platform/line/fossil.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "runtime/supervise.h"
#include "session/caller_info.h"
#include "support/door_fixture.h"
#include "support/terminal_state.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

// The exit code a body ends with through Halt, or nullopt when it returns.
inline std::optional<int> HaltCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
  return std::nullopt;
}

class WireFixture : public DoorFixture {
 protected:
  static constexpr int kQuietMs = 50;
  static constexpr std::chrono::seconds kDeadline{5};

  void SetUp() override {
    DoorFixture::SetUp();
    ResetTerminalState();
    FossilResetForTests();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fossil_env_ = std::make_unique<testing_support::ScopedFossil>("fd:" + std::to_string(fds_[0]));
    CallerInfo.LocalMode = false;
    CallerInfo.AnsiGraphics = true;
    CallerInfo.TimeLeft = 60;
    ASSERT_TRUE(FossilPresent());
    // The clock's minute is already charged, so writes do not tick.
    SuperviseSession();
    CallerInfo.TimeLeft = 60;
  }
  void TearDown() override {
    FossilResetForTests();
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    fossil_env_.reset();
    DoorFixture::TearDown();
  }

  // What the caller has received: the driver's buffer written out, then
  // everything on the line until it is quiet.
  std::string Wire() {
    FossilDrain(1000);
    std::string out;
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd watch{fds_[1], POLLIN, 0};
      if (poll(&watch, 1, kQuietMs) <= 0) break;
      char buffer[4096];
      ssize_t got = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The caller hangs up.
  void HangUp() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  // The driver looks at the line, as at every wait and every few ms of
  // status queries: then a hang-up or typed keys count.
  void LineLooked() { FossilService(); }

  // The caller's side of the line stops reading: the socket's own buffer is
  // filled so nothing more leaves the door.
  void FillLine() {
    std::string block(4096, 'x');
    for (;;) {
      ssize_t sent = send(fds_[0], block.data(), block.size(), MSG_DONTWAIT);
      if (sent <= 0) break;
    }
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<testing_support::ScopedFossil> fossil_env_;
};

// A clock that moves on by a fixed step every time it is read, so that
// loops waiting for the time to pass finish at once.
class SteppingClock : public ManualClock {
 public:
  SteppingClock(DosDateTime start, std::uint64_t step_ms) : ManualClock(start), step_ms_(step_ms) {}
  DosDateTime Now() override {
    DosDateTime now = ManualClock::Now();
    AdvanceMs(step_ms_);
    return now;
  }

 private:
  std::uint64_t step_ms_ = 0;
};

// The text of a local screen row (1-based), characters only.
inline std::string ScreenRowText(int row) {
  std::string text;
  const std::uint8_t* cell = VideoBase() + (row - 1) * kScreenColumns * 2;
  for (int column = 0; column < kScreenColumns; ++column) text += static_cast<char>(cell[column * 2]);
  return text;
}

inline std::uint8_t ScreenAttrAt(int column, int row) {
  return VideoBase()[(row - 1) * kScreenColumns * 2 + (column - 1) * 2 + 1];
}
