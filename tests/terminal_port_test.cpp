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

}  // namespace
