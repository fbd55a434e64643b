// The caller's line at the caller's own pace: a slow reader gets every byte
// to the end, a pause comes after the text before it, and a caller who stops
// reading does not keep the door, its exit code or its log entry waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/clock.h"
#include "platform/line/fossil.h"
#include "platform/process/program_end.h"
#include "session/caller_info.h"
#include "support/test_support.h"
#include "terminal/port.h"
#include "terminal/supervision.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// What a caller reading at a set pace received, and when.
struct Arrival {
  SteadyClock::time_point at;
  std::size_t total;  // bytes received up to and including this read
};

struct PacedRead {
  std::string bytes;
  std::vector<Arrival> arrivals;
};

// Reads `chunk` bytes at a time with `every` between reads, until `stop_at`
// bytes came, the line ends, or `give_up` passes; after `stop_after` bytes
// (if set) the caller stops reading and only watches the time.
PacedRead ReadAtPace(int fd, std::size_t chunk, std::chrono::milliseconds every, std::size_t stop_at,
                     std::chrono::seconds give_up, std::size_t stop_after = SIZE_MAX) {
  PacedRead read_so_far;
  const auto deadline = SteadyClock::now() + give_up;
  std::vector<char> buffer(chunk);
  while (read_so_far.bytes.size() < stop_at && SteadyClock::now() < deadline) {
    if (read_so_far.bytes.size() >= stop_after) return read_so_far;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buffer.data(), chunk);
    if (n <= 0) break;
    read_so_far.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    read_so_far.arrivals.push_back({SteadyClock::now(), read_so_far.bytes.size()});
    std::this_thread::sleep_for(every);
  }
  return read_so_far;
}

long long Ms(SteadyClock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// ----- A ^W after a long text, on each kind of line -----

const std::string kTextBeforePause = [] {
  std::string text;
  for (int line = 0; text.size() < 40000; ++line) text += "regel " + std::to_string(line) + std::string(70, '.') + "\r\n";
  return text;
}();
const std::string kTextAfterPause = "na de pauze\r\n";

enum class Line { kPipe, kPty, kSocket };

// The door's side in a child: the text in pieces as a screen goes out, the
// two-second pause, the rest, the end.
[[noreturn]] void SendWithAPause(const std::string& fossil) {
  SetClock(nullptr);
  testing_support::ScopedFossil port(fossil);
  ResetCallerInfo();
  CallerInfo.LocalMode = false;
  CallerInfo.TimeLeft = 60;
  CallerInfo.OutBuffer = true;
  if (!FossilPresent()) _exit(2);
  for (std::size_t at = 0; at < kTextBeforePause.size(); at += 200) SendRemoteBlock(kTextBeforePause.substr(at, 200));
  DoorDelay(2000);
  SendRemoteBlock(kTextAfterPause);
  FossilShutdown();
  _exit(0);
}

TEST(PauseAfterText, TheCallerSeesTheTextThenThePauseThenTheRest) {
  struct Case {
    const char* name;
    Line line;
    long long least_pause_ms;  // a pty's own queue cannot be seen (about 18 KB of it)
  };
  const Case cases[] = {{"pipe", Line::kPipe, 1500}, {"socket", Line::kSocket, 1500}, {"pty", Line::kPty, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int caller = -1;
    pid_t child = -1;
    if (c.line == Line::kPipe) {
      int to_door[2], from_door[2];
      ASSERT_EQ(pipe(to_door), 0);
      ASSERT_EQ(pipe(from_door), 0);
      child = fork();
      if (child == 0) {
        dup2(to_door[0], STDIN_FILENO);
        dup2(from_door[1], STDOUT_FILENO);
        SendWithAPause("stdio");
      }
      for (int fd : {to_door[0], from_door[1]}) close(fd);
      caller = from_door[0];
      close(to_door[1]);  // nothing typed, and the door never reads
    } else if (c.line == Line::kSocket) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      child = fork();
      if (child == 0) {
        close(pair[1]);
        SendWithAPause("fd:" + std::to_string(pair[0]));
      }
      close(pair[0]);
      caller = pair[1];
    } else {
      int master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      const std::string slave_name = ptsname(master);
      child = fork();
      if (child == 0) {
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        SendWithAPause("fd:" + std::to_string(slave));
      }
      caller = master;
    }
    ASSERT_GT(child, 0);
    // 2 KB every 50 ms: about 40 KB a second.
    const std::string all = kTextBeforePause + kTextAfterPause;
    PacedRead got = ReadAtPace(caller, 2048, 50ms, all.size(), 30s);
    int status = 0;
    waitpid(child, &status, 0);
    close(caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got.bytes, all);
    // The longest silence comes right after the text, not inside it.
    std::size_t longest = 0;
    for (std::size_t i = 1; i < got.arrivals.size(); ++i) {
      if (got.arrivals[i].at - got.arrivals[i - 1].at > got.arrivals[longest].at - (longest ? got.arrivals[longest - 1].at : got.arrivals[0].at)) {
        longest = i;
      }
    }
    ASSERT_GT(longest, 0u);
    EXPECT_EQ(got.arrivals[longest - 1].total, kTextBeforePause.size());
    EXPECT_GE(Ms(got.arrivals[longest].at - got.arrivals[longest - 1].at), c.least_pause_ms);
  }
}

// ----- The whole door, its end on a slow or stopped caller -----

class DoorOnALine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = testing_support::MakeSessionCommand(session(), "remote");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  fs::path session() const { return root_.path() / "session"; }
  // Makes a screen long: lines of text before the last line of the screen.
  void Lengthen(const char* screen, std::size_t bytes) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) text += "Regel " + std::to_string(line) + " van het lange scherm\r\n";
    WriteFileBytes(session() / screen, text + ReadFileBytes(session() / screen) + "EINDE VAN HET SCHERM\r\n");
  }
  // Starts the door with the caller on a pipe pair (a small one to the
  // caller, 4 KB); `typed` is typed at once.
  pid_t Start(const std::vector<std::string>& env, const std::string& typed, int& from_door) {
    int to_door[2], out[2];
    if (pipe(to_door) != 0 || pipe(out) != 0) return -1;
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    pid_t child = fork();
    if (child == 0) {
      dup2(to_door[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      for (int fd : {to_door[0], to_door[1], out[0], out[1]}) close(fd);
      if (chdir(session().c_str()) != 0) _exit(126);
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
      const std::string program = (session() / "vorn").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_door[0]);
    close(out[1]);
    if (write(to_door[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return -1;
    to_door_ = to_door[1];
    from_door = out[0];
    return child;
  }
  // The door's exit code once it has ended, within `limit`; -1 if it did not.
  static int Wait(pid_t child, std::chrono::seconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (SteadyClock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const {
    return fs::exists(session() / "ERROR01.ERR") ? ReadFileBytes(session() / "ERROR01.ERR") : "";
  }
  void TearDown() override {
    if (to_door_ >= 0) close(to_door_);
  }

  TempDir root_;
  int to_door_ = -1;
};

const std::string kDecline = "\rn\rx";
const std::string kFarewellEnd = "We keren terug naar DE VERLICHTE PIXEL BBS\x1b[0;0;30;40m\r\n\x1b[0;1;33;40m";

// A caller who declines with the keys typed ahead and reads 4 KB a second
// through a small pipe: the whole goodbye screen and both closing lines,
// with output buffering on and off.
TEST_F(DoorOnALine, ASlowReaderGetsEveryByteToTheEnd) {
  Lengthen("d_not.ans", 24000);
  for (const char* out_buffer : {"OUTBUFF=ON", "OUTBUFF="}) {
    SCOPED_TRACE(out_buffer);
    int from_door = -1;
    pid_t child = Start({"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none", out_buffer}, kDecline, from_door);
    ASSERT_GT(child, 0);
    PacedRead got = ReadAtPace(from_door, 512, 125ms, SIZE_MAX, 60s);
    EXPECT_EQ(Wait(child, 10s), 0);
    close(from_door);
    close(to_door_);
    to_door_ = -1;
    EXPECT_NE(got.bytes.find("EINDE VAN HET SCHERM"), std::string::npos);
    ASSERT_GE(got.bytes.size(), kFarewellEnd.size());
    EXPECT_EQ(got.bytes.substr(got.bytes.size() - kFarewellEnd.size()), kFarewellEnd);
    EXPECT_EQ(Log(), "");
  }
}

// A caller who stops reading before the goodbye screen, which the line and
// the transmit buffer still take whole: the exit handler's closing lines
// find the line stopped, and the door ends all the same in a few seconds
// with the exit code of the call.
TEST_F(DoorOnALine, ACallerWhoStopsReadingDoesNotKeepTheDoor) {
  Lengthen("d_not.ans", 10000);
  int from_door = -1;
  const auto start = SteadyClock::now();
  pid_t child = Start({"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none", "OUTBUFF=ON"}, kDecline, from_door);
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait(child, 30s), 0);
  EXPECT_LT(SteadyClock::now() - start, 15s);
  close(from_door);
  EXPECT_EQ(Log(), "");
}

// The BBS ends the door (SIGTERM) or the sysop breaks it (Ctrl-C reaches
// the door as SIGINT) while the caller reads nothing: 255 within seconds,
// each logged as itself.
TEST_F(DoorOnALine, ASignalEndsTheDoorOnAStoppedLineWithItsOwnLogEntry) {
  Lengthen("vorn.ans", 200000);
  struct Case {
    int signal;
    const char* logged;
  };
  for (const Case& c : {Case{SIGTERM, "Terminated by the BBS (SIGTERM)"}, Case{SIGINT, "Sysop Hit Ctrl-Break!"}}) {
    SCOPED_TRACE(c.logged);
    fs::remove(session() / "ERROR01.ERR");
    int from_door = -1;
    pid_t child = Start({"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none"}, "", from_door);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(1500ms);  // the line is full, the door waits for room
    const auto signalled = SteadyClock::now();
    kill(child, c.signal);
    EXPECT_EQ(Wait(child, 20s), 255);
    EXPECT_LT(SteadyClock::now() - signalled, 10s);
    close(from_door);
    close(to_door_);
    to_door_ = -1;
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("   ") + c.logged + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("CTS Timeout"), std::string::npos) << log;
  }
}

}  // namespace
