// The end of the caller's line with a real caller on a socket pair: keys
// typed before a hang-up still reach the door; a transmit timeout gives the
// port up so the exit handler ends at once; a caller who stops reading,
// keys typed ahead or not, leaves the door waiting without spinning, and a
// signal during that wait ends it as anywhere else.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "door/trapexit.h"
#include "platform/process/signals.h"
#include "runtime/start_up.h"
#include "support/terminal_wire.h"

namespace {

using namespace std::chrono_literals;

class LineEndTest : public WireFixture {};

// A remote ANSI caller with 100 minutes, the runtime's end of program calling the exit handler.
void StartRemoteCall() {
  InitKVDoor();
  CallerInfo.ExitHook = Trapexit;
  CallerInfo.NodeText = "01";
  CallerInfo.ProgramName = "Quendral";
  CallerInfo.LocalMode = false;
  CallerInfo.AnsiGraphics = true;
  CallerInfo.TimeLeft = 100;
}

TEST_F(LineEndTest, KeysTypedBeforeAHangUpReachTheDoorFirst) {
  for (bool later_read : {false, true}) {
    SCOPED_TRACE(later_read ? "hang-up seen in a later read" : "keys and hang-up in one read");
    Type("ja\r");
    if (later_read) {
      LineLooked();
      EXPECT_TRUE(CarrierPresent());
    }
    HangUp();
    LineLooked();
    EXPECT_TRUE(CarrierPresent());
    EXPECT_EQ(DoorGetKey(), 'j');
    EXPECT_EQ(DoorGetKey(), 'a');
    EXPECT_EQ(DoorGetKey(), '\r');
    EXPECT_EQ(HaltCodeOf([] { DoorGetKey(); }), 1);
    EXPECT_TRUE(PortSilent());
    TearDown();
    SetUp();
  }
}

TEST_F(LineEndTest, AfterATransmitTimeoutTheExitHandlerNeitherSendsNorWaits) {
  SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 1000);
  SetClock(&clock);
  FillLine();
  const int status = Run([] {
    StartRemoteCall();
    SuperviseSession();
    SendRemoteBlock(std::string(2 * kFossilTxBufferSize, 'y'));
  });
  EXPECT_EQ(status, 7);
  EXPECT_TRUE(PortSilent());
  EXPECT_FALSE(FossilWantsWrite());
  EXPECT_EQ(FossilOutputFd(), -1);
  // The exit handler neither paused nor sent its form feed: the caller's
  // side holds only what filled it before.
  EXPECT_EQ(clock.SleptMs(), 0u);
  const std::string wire = Wire();
  EXPECT_EQ(wire.find_first_not_of('x'), std::string::npos);
}

// A clock that keeps the length of every sleep, moving on by `step_ms` at
// each reading (0: it stands still but for the sleeps).
class SleepRecordingClock : public SteppingClock {
 public:
  using SteppingClock::SteppingClock;
  void SleepMs(unsigned delay_ms) override {
    sleeps_.push_back(delay_ms);
    SteppingClock::SleepMs(delay_ms);
  }
  // The exit handler's closing pauses: the sleeps longer than any look at
  // the line's own queue before them.
  std::vector<unsigned> Pauses() const {
    std::vector<unsigned> pauses;
    for (unsigned ms : sleeps_) {
      if (ms > static_cast<unsigned>(kEndingLineQueueStillMs)) pauses.push_back(ms);
    }
    return pauses;
  }

 private:
  std::vector<unsigned> sleeps_;
};

// The exit handler's closing pauses are for somebody to see the closing
// lines: a local call, a remote line that takes output and a call without
// a driver (the sysop's screen says why) keep them in full; a caller's line
// given up, before the end or while the handler waits for a caller who
// stopped reading, reaches nobody, and the end comes at once with the
// reason's own exit code.
TEST_F(LineEndTest, TheClosingPausesAreKeptForAnybodyWhoCanSeeThem) {
  const std::vector<unsigned> normal_end{2000, 2000};
  const std::vector<unsigned> reason_end{2000, 1000};
  const std::vector<unsigned> none;
  struct Case {
    const char* name;
    std::function<void()> set_up;
    void (*end)();
    int exit_code;
    const std::vector<unsigned>& pauses;
    bool silent;
  };
  const auto local = [] { CallerInfo.LocalMode = true; };
  const auto live = [] {};
  const auto stopped = [this] {
    FillLine();
    const std::string queued(kFossilTxBufferSize, 'q');
    FossilWriteBlock(0, reinterpret_cast<const std::uint8_t*>(queued.data()), queued.size());
  };
  const auto hung_up = [this] {
    HangUp();
    LineLooked();
  };
  // No driver answers: the door says so on the sysop's screen and ends.
  const auto no_driver = [this] {
    FossilResetForTests();
    ResetPortState();
    fossil_env_.reset();  // the setting before the fixture's, kept to restore
    fossil_env_ = std::make_unique<testing_support::ScopedFossil>(std::nullopt);
  };
  const auto normal = [] { Halt(kExitNormal); };
  const auto time_limit = [] { Halt(kExitTimeLimit); };
  const auto supervised = [] { SuperviseSession(); };
  const auto without_driver = [] {
    if (!FossilPresent()) SilencePort();
    Halt(kExitNormal);
  };
  const Case cases[] = {
      {"local call, normal end", local, normal, 0, normal_end, false},
      {"local call, time limit", local, time_limit, 2, reason_end, false},
      {"live line, normal end", live, normal, 0, normal_end, false},
      {"live line, time limit", live, time_limit, 2, reason_end, false},
      {"no driver, the sysop's screen alone", no_driver, without_driver, 0, normal_end, true},
      {"stopped line, normal end", stopped, normal, 0, none, true},
      {"stopped line, time limit", stopped, time_limit, 2, none, true},
      {"carrier lost before the end", hung_up, supervised, 1, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A second of the clock at each reading: a stopped line is given up
    // after a few waits, which end at once.
    SleepRecordingClock clock({2026, 12, 20, 14, 30, 15, 99}, 1000);
    SetClock(&clock);
    c.set_up();
    const bool local_call = CallerInfo.LocalMode;
    const int status = Run([&] {
      StartRemoteCall();
      CallerInfo.LocalMode = local_call;
      c.end();
    });
    EXPECT_EQ(status, c.exit_code);
    EXPECT_EQ(clock.Pauses(), c.pauses);
    EXPECT_EQ(PortSilent(), c.silent);
    SetClock(&clock_);
    TearDown();
    SetUp();
  }
}

// A clock that runs with real time from a set start; pauses pass at once.
class RunningClock : public ManualClock {
 public:
  explicit RunningClock(DosDateTime start) : ManualClock(start), last_(std::chrono::steady_clock::now()) {}
  DosDateTime Now() override {
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last_);
    AdvanceMs(static_cast<std::uint64_t>(passed.count()));
    last_ += passed;
    return ManualClock::Now();
  }

 private:
  std::chrono::steady_clock::time_point last_;
};

// The call ends for a reason while the caller has stopped reading, with the
// line and the transmit buffer full: the exit handler gives the line up
// after a few seconds, and the exit code and the log entry are the
// reason's own, not the transmit timeout's.
TEST_F(LineEndTest, AStoppedLineEndsTheDoorInSecondsWithTheReasonsCodeAndLogEntry) {
  struct Case {
    const char* name;
    void (*end)();
    int exit_code;
    const char* logged;
  };
  const Case cases[] = {
      {"time limit", [] { CallerInfo.TimeLeft = 1; }, 2, "Time Limit Exceeded"},
      {"SIGTERM from the BBS", [] { raise(SIGTERM); }, 255, "Terminated by the BBS (SIGTERM)"},
      {"the sysop's Ctrl-C", [] { SignalRaiseBreak(); }, 255, "Sysop Hit Ctrl-Break!"},
  };
  SignalsInstall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningClock clock({2026, 12, 20, 14, 30, 15, 0});
    SetClock(&clock);
    FillLine();
    const std::string queued(kFossilTxBufferSize, 'q');
    FossilWriteBlock(0, reinterpret_cast<const std::uint8_t*>(queued.data()), queued.size());
    const auto start = std::chrono::steady_clock::now();
    const int status = Run([&c] {
      StartRemoteCall();
      c.end();
      SuperviseSession();
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, c.exit_code);
    EXPECT_LT(took, 6s);
    EXPECT_TRUE(PortSilent());
    EXPECT_EQ(FossilOutputFd(), -1);  // the line was given up
    std::ifstream log(dir_.path() / "ERROR01.ERR", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string("   ") + c.logged + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("CTS Timeout"), std::string::npos) << text;
    std::filesystem::remove(dir_.path() / "ERROR01.ERR");
    SignalClearBreak();
    SignalDrainWake();
    TearDown();
    SetUp();
  }
}

// CPU ticks (user + system) a process has used so far.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// The exit code of a child within `limit`, or -1.
int ExitCodeWithin(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The door sends a screen to a caller who stopped reading and then waits
// for keys; the test looks at its CPU while it is stuck, then signals it.
TEST_F(LineEndTest, AStuckCallerCostsNoCpuAndASignalEndsTheWaitAtOnce) {
  struct Case {
    std::string typed_ahead;
    int signal;
    int exit_code;
  };
  const Case cases[] = {{"", SIGTERM, 255}, {"xyz", SIGTERM, 255}, {"", SIGHUP, 1}, {"xyz", SIGHUP, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed_ahead + " " + strsignal(c.signal));
    FillLine();
    if (!c.typed_ahead.empty()) Type(c.typed_ahead);
    pid_t child = fork();
    if (child == 0) {
      SignalsInstall();
      std::optional<int> code = HaltCodeOf([] {
        SendRemoteBlock(std::string(2 * kFossilTxBufferSize, 's'));
        for (;;) DoorGetKey();
      });
      _exit(code.value_or(100));
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(100ms);  // the buffer fills, the wait begins
    const long before = CpuTicks(child);
    std::this_thread::sleep_for(500ms);
    const long stuck = CpuTicks(child) - before;
    // A door spinning on the line would use the whole half second (50 ticks).
    EXPECT_LE(stuck, 12);
    kill(child, c.signal);
    EXPECT_EQ(ExitCodeWithin(child, 3s), c.exit_code);
    TearDown();
    SetUp();
  }
}

}  // namespace
