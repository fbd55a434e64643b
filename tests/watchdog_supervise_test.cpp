// The session watchdogs on a set clock: minute charges, the time limit, the
// inactivity countdown with its four BELs, carrier loss; and DoorDelay.
#include <gtest/gtest.h>
#include <pty.h>

#include "localscreen/direct_video.h"
#include "platform/console/console.h"
#include "platform/process/signals.h"
#include "support/terminal_wire.h"
#include "terminal/input.h"

namespace {

class WatchdogTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ResetTerminalState();
    CallerInfo.LocalMode = true;
    CallerInfo.TimeLeft = 10;
  }
  void At(int hour, int minute, int second) { clock_.Set(DosDateTime{2026, 12, 20, hour, minute, second, 0}); }
};

TEST_F(WatchdogTest, FirstStepChargesAMinuteAndLaterStepsOnePerMinute) {
  At(14, 30, 15);
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 9);
  At(14, 30, 59);
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 9);
  At(14, 31, 0);
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 8);
  At(14, 45, 0);  // fourteen minutes without a step still charge one
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 7);
  At(23, 59, 30);
  SuperviseSession();
  At(0, 0, 5);  // midnight is an ordinary change
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 5);
}

TEST_F(WatchdogTest, NothingIsChargedBeforeOneMinutePastMidnight) {
  At(0, 0, 30);
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 10);
  At(0, 1, 0);
  SuperviseSession();
  EXPECT_EQ(CallerInfo.TimeLeft, 9);
}

TEST_F(WatchdogTest, TimeLimit) {
  for (std::int16_t left : {1, 0, -3}) {
    SCOPED_TRACE(left);
    ResetSupervision();
    CallerInfo.TimeLeft = left;
    At(14, 30, 15);
    EXPECT_EQ(HaltCodeOf(SuperviseSession), 2);
  }
  ResetSupervision();
  CallerInfo.TimeLeft = 2;
  At(14, 30, 15);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  At(14, 30, 59);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  At(14, 31, 0);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), 2);
}

TEST_F(WatchdogTest, StatusLineRedrawsOnNewFiveSecondSlotsOnly) {
  StatusLineShown = true;
  At(14, 30, 15);
  SuperviseSession();
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x70);
  WriteAttrText(1, 24, 0x07, "x");
  At(14, 30, 19);
  SuperviseSession();
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x07);
  At(14, 30, 20);
  SuperviseSession();
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x70);
}

TEST_F(WatchdogTest, NoRedrawsWhileTheStatusLineIsSwitchedOff) {
  StatusLineShown = true;
  At(14, 30, 15);
  SuperviseSession();
  SelectStatusPage(10);
  for (int second : {20, 25}) {
    At(14, 30, second);
    SuperviseSession();
    EXPECT_EQ(ScreenAttrAt(1, 24), 0x07);
    EXPECT_EQ(ScreenAttrAt(1, 25), 0x07);
  }
  At(14, 31, 0);  // nor on a minute tick
  SuperviseSession();
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x07);
  SelectStatusPage(2);
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x70);
}

TEST_F(WatchdogTest, LocalModeCountsNoInactivity) {
  At(14, 30, 15);
  SuperviseSession();
  InactivityCountdown = 1;
  InactivityArmed = true;
  At(14, 31, 0);
  SuperviseSession();
  EXPECT_EQ(InactivityCountdown, 1);
}

TEST_F(WatchdogTest, DoorDelaySleepsWithoutSupervision) {
  At(14, 30, 15);
  CallerInfo.TimeLeft = 1;
  DoorDelay(2000);
  DoorDelay(0);
  EXPECT_EQ(clock_.SleptMs(), 2000u);
  EXPECT_EQ(CallerInfo.TimeLeft, 1);
}

TEST_F(WatchdogTest, BreakShowsCaretCAndEndsWith255) {
  SignalRaiseBreak();
  EXPECT_EQ(HaltCodeOf(SuperviseSession), 255);
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "^C ");
  EXPECT_EQ(ScreenWhereY(), 2);
  EXPECT_FALSE(SignalBreakPending());
  SignalDrainWake();
}

// Once the program has begun to end, the closing lines go out whole: no
// watchdog and no break ends the exit handler half-way.
TEST_F(WatchdogTest, QuietWhileTheProgramEnds) {
  CallerInfo.TimeLeft = 0;
  SessionEnding = true;
  At(14, 30, 15);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  SignalRaiseBreak();
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  SignalClearBreak();
  SignalDrainWake();
  SessionEnding = false;
  At(14, 31, 0);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), 2);
}

// A local caller's terminal that goes away without a SIGHUP (a pty that is
// not the door's controlling terminal): the call ends as with a lost carrier.
TEST_F(WatchdogTest, ALocalCallersTerminalHangingUpAloneEndsWithOne) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
  testing_support::ScopedEnv locale("LC_ALL", "C.UTF-8");
  ConsoleOpen(ConsoleOptions{.stdio_is_port = true, .local_console = name, .terminal_type = "xterm"});
  ASSERT_FALSE(ConsoleIsHeadless());
  At(14, 30, 15);
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  close(master);
  EXPECT_FALSE(ConsoleKeyPressed());  // the console looks at its terminal
  EXPECT_FALSE(SignalHangupPending());
  EXPECT_EQ(HaltCodeOf(SuperviseSession), 1);
  ConsoleClose();
  close(slave);
}

class RemoteWatchdogTest : public WireFixture {};

TEST_F(RemoteWatchdogTest, AnIdleCallerHearsFourBellsAndIsCutOffWithThree) {
  // Every reading of the clock is half a minute later.
  SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 30000);
  SetClock(&clock);
  CallerInfo.TimeLeft = 100;
  EXPECT_EQ(HaltCodeOf([] { DoorGetKey(); }), 3);
  EXPECT_EQ(Wire(), "\a\a\a\a");
  EXPECT_EQ(ScreenBellCount(), 0u);
  // The one-second pause, after the bells have had the time a line whose
  // queue stands still is given (this caller reads nothing until the end).
  EXPECT_EQ(clock.SleptMs(), 1000u + kLineQueueStillMs);
  EXPECT_FALSE(PortSilent());
}

TEST_F(RemoteWatchdogTest, OneBellAtTheFourthBoundaryAndAKeyStartsAfresh) {
  ManualClock& clock = clock_;
  // A key wait that sees four minute boundaries, then a key.
  CallerInfo.TimeLeft = 100;
  InactivityCountdown = 5;
  InactivityArmed = true;
  for (int minute = 31; minute <= 34; ++minute) {
    clock.Set(DosDateTime{2026, 12, 20, 14, minute, 0, 0});
    SuperviseSession();
  }
  InactivityArmed = false;
  EXPECT_EQ(InactivityCountdown, 1);
  EXPECT_EQ(Wire(), "\a");
  Type("k");
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_EQ(InactivityCountdown, 5);
}

// The warning bell comes in the minute before the cut-off, not sooner: the
// wire after each minute boundary of a key wait that waits five minutes.
TEST_F(RemoteWatchdogTest, TheWarningBellRingsInTheLastMinuteOnly) {
  CallerInfo.TimeLeft = 100;
  InactivityCountdown = 5;
  InactivityArmed = true;
  const struct {
    int minute;
    const char* heard;
    std::optional<int> halt;
  } boundaries[] = {
      {31, "", std::nullopt}, {32, "", std::nullopt}, {33, "", std::nullopt}, {34, "\a", std::nullopt}, {35, "\a\a\a", 3},
  };
  for (const auto& boundary : boundaries) {
    SCOPED_TRACE(boundary.minute);
    clock_.Set(DosDateTime{2026, 12, 20, 14, boundary.minute, 0, 0});
    EXPECT_EQ(HaltCodeOf(SuperviseSession), boundary.halt);
    EXPECT_EQ(Wire(), boundary.heard);
  }
  InactivityArmed = false;
}

TEST_F(RemoteWatchdogTest, CarrierLossSilencesThePortAndEndsWithOne) {
  HangUp();
  LineLooked();
  EXPECT_EQ(HaltCodeOf(SuperviseSession), 1);
  EXPECT_TRUE(PortSilent());
}

TEST_F(RemoteWatchdogTest, CarrierLossWhileEndingOnlySilencesThePort) {
  HangUp();
  LineLooked();
  SessionEnding = true;
  EXPECT_EQ(HaltCodeOf(SuperviseSession), std::nullopt);
  EXPECT_TRUE(PortSilent());
  SessionEnding = false;
}

TEST_F(RemoteWatchdogTest, BlockWritesAreSupervised) {
  HangUp();
  LineLooked();
  EXPECT_EQ(HaltCodeOf([] { DoorWrite(0, 7, 0, "text"); }), 1);
  EXPECT_TRUE(PortSilent());
}

}  // namespace
