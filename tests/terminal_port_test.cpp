// The port primitives with a real caller on a socket pair: the presence test
// and its initialisation function, single characters with and without
// output buffering, and a block the driver takes only in part.
#include <gtest/gtest.h>

#include "support/terminal_wire.h"

namespace {

class PortTest : public WireFixture {
 protected:
  // Forgets the driver loaded by the fixture, as before the door's first call.
  void Unload() {
    FossilResetForTests();
    ResetPortState();
  }
};

TEST_F(PortTest, LocalModeAnswersTrueWithoutCallingTheDriver) {
  Unload();
  CallerInfo.LocalMode = true;
  EXPECT_TRUE(FossilPresent());
  EXPECT_TRUE(FossilFound);
  EXPECT_EQ(FossilInitFunction, 0);
  EXPECT_EQ(FossilOutputFd(), -1);  // the port was never opened
}

TEST_F(PortTest, ASilencedPortAnswersWithoutTheDriverUntilReset) {
  Type("k");
  HangUp();
  LineLooked();
  SilencePort();
  EXPECT_FALSE(CallerInfo.LocalMode);
  EXPECT_TRUE(CarrierPresent());
  EXPECT_TRUE(TransmitIdle());
  EXPECT_FALSE(RemoteCharReady());
  EXPECT_EQ(ReadRemoteChar(), 0);
  ResetPortState();
  EXPECT_FALSE(PortSilent());
  EXPECT_TRUE(RemoteCharReady());
  EXPECT_EQ(ReadRemoteChar(), 'k');
  EXPECT_FALSE(CarrierPresent());
}

TEST_F(PortTest, InitialisationFunctionAndPresence) {
  struct Case {
    std::optional<std::string> fossil;
    std::uint16_t function;
    bool present;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(fds_[0]), 0x1C, true},
      // No driver answers either probe: 04h all the same.
      {std::nullopt, 0x04, false},
      // The probe answers, the real port does not open: the last call decides.
      {"/nonexistent-dir/modem", 0x1C, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fossil.value_or("unset"));
    Unload();
    testing_support::ScopedFossil fossil(c.fossil);
    CallerInfo.LocalMode = false;
    EXPECT_EQ(FossilPresent(), c.present);
    EXPECT_EQ(FossilInitFunction, c.function);
    EXPECT_EQ(FossilFound, c.present);
  }
}

TEST_F(PortTest, OutputBufferingHandsCharactersOverWithoutWaitingForAnEmptyBuffer) {
  for (bool out_buffer : {true, false}) {
    SCOPED_TRACE(out_buffer);
    SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 1000);
    SetClock(&clock);
    CallerInfo.OutBuffer = out_buffer;
    CallerInfo.TimeLeft = 100;
    FillLine();
    // The first character stays in the driver's buffer; the second must wait
    // for it unless output buffering is on.
    std::optional<int> code = HaltCodeOf([] {
      SendRemoteChar('a');
      SendRemoteChar('b');
    });
    EXPECT_EQ(code, out_buffer ? std::nullopt : std::optional<int>(7));
    TearDown();
    SetUp();
  }
}

// A clock that moves half a second at each reading, from hh:mm:ss.49: the
// door reads it twice a wait (the limit's count, then the wait to the next
// whole second, which is 10 ms), so each wait is one second of the clock.
// When it first reads `drain_after_s` seconds past its start plus a half,
// the caller reads everything on the line.
class CallerReadsAgainClock : public ManualClock {
 public:
  CallerReadsAgainClock(DosDateTime start, int drain_after_s, int caller_fd)
      : ManualClock(start), drain_at_ms_(MsOfDay(start) + drain_after_s * 1000 + 500), caller_fd_(caller_fd) {}
  DosDateTime Now() override {
    DosDateTime now = ManualClock::Now();
    if (!drained_ && MsOfDay(now) >= drain_at_ms_) {
      drained_ = true;
      char buffer[4096];
      while (recv(caller_fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
      }
    }
    AdvanceMs(500);
    return now;
  }

 private:
  int drain_at_ms_ = 0;
  int caller_fd_ = -1;
  bool drained_ = false;
};

// The line takes nothing for the limit's 60 seconds of the clock: the door
// still waits; one second more ends it with the transmit timeout.
TEST_F(PortTest, TheTransmitLimitIsSixtySecondsOfTheClock) {
  const struct {
    int refused_s;
    std::optional<int> halt;
  } rows[] = {{kTransmitLimitSeconds - 1, std::nullopt}, {kTransmitLimitSeconds, std::nullopt},
              {kTransmitLimitSeconds + 1, 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.refused_s);
    CallerReadsAgainClock clock({2026, 12, 20, 14, 30, 15, 49}, row.refused_s, fds_[1]);
    SetClock(&clock);
    CallerInfo.OutBuffer = false;
    CallerInfo.TimeLeft = 100;
    FillLine();
    // The first character waits in the driver's buffer; the second waits
    // for it to leave.
    EXPECT_EQ(HaltCodeOf([] {
                SendRemoteChar('a');
                SendRemoteChar('b');
              }),
              row.halt);
    TearDown();
    SetUp();
  }
}

TEST_F(PortTest, EachPartOfABlockIsPrecededByASupervisionStep) {
  // Every reading of the clock is half a minute later, so the supervision
  // steps between the parts use up the caller's time long before the
  // transmit limit could end the door.
  SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 30000);
  SetClock(&clock);
  CallerInfo.TimeLeft = 3;
  FillLine();
  std::string block(kFossilTxBufferSize + 100, 'y');
  EXPECT_EQ(HaltCodeOf([&] { SendRemoteBlock(block); }), 2);
  EXPECT_LT(CallerInfo.TimeLeft, 1);
}

// A clock that counts the door's sleeps: each is a wake-up.
class SleepCountingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  void SleepMs(unsigned delay_ms) override {
    ++sleeps_;
    ManualClock::SleepMs(delay_ms);
  }
  unsigned Sleeps() const { return sleeps_; }

 private:
  unsigned sleeps_ = 0;
};

// Before a pause the door waits while the line's own queue moves; a queue
// that stands still is given its time in a few looks, a shorter time
// before the closing pauses.
TEST_F(PortTest, AStillLineQueueIsGivenItsTimeInAFewLooks) {
  const struct {
    bool ending;
    unsigned still_ms;
  } rows[] = {{false, kLineQueueStillMs}, {true, kEndingLineQueueStillMs}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ending);
    SleepCountingClock clock({2026, 12, 20, 14, 30, 15, 49});
    SetClock(&clock);
    SendRemoteBlock("bytes the caller does not read");
    FossilService();  // written out: they wait in the line's queue
    ASSERT_FALSE(FossilWantsWrite());
    FlushRemoteOutput(row.ending ? kEndingLineQueueStillMs : kLineQueueStillMs);
    EXPECT_EQ(clock.SleptMs(), row.still_ms);
    EXPECT_LE(clock.Sleeps(), 8u);
    SetClock(&clock_);
    TearDown();
    SetUp();
  }
}

}  // namespace
