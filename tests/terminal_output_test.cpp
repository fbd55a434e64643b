// The bytes a caller receives from the coloured writer, line ends, cursor
// moves and clearing, and what the local screen shows meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "localscreen/direct_video.h"
#include "support/terminal_wire.h"
#include "terminal/output.h"

namespace {

const std::string kEsc = "\x1b";

TEST(ColourSequence, IsBuiltFromTheColourMap) {
  struct Case {
    std::uint8_t background, foreground, blink;
    std::string sequence;
  };
  const Case cases[] = {
      {0, 7, 0, "[0;0;37;40m"}, {0, 14, 0, "[0;1;33;40m"}, {1, 15, 0, "[0;1;37;44m"}, {0, 12, 1, "[1;5;31;40m"},
      {4, 1, 0, "[0;0;34;41m"}, {9, 3, 2, "[0;0;36;44m"}, {6, 0, 1, "[0;5;30;43m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(ColourSequence(c.background, c.foreground, c.blink), kEsc + c.sequence);
  }
}

class OutputWireTest : public WireFixture {};

TEST_F(OutputWireTest, DoorWriteLnToAnAnsiCaller) {
  DoorWriteLn(0, 14, 0, "abc");
  EXPECT_EQ(Wire(), kEsc + "[0;1;33;40mabc" + kEsc + "[0;0;30;40m\r\n" + kEsc + "[0;1;33;40m");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "abc ");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x0E);
  EXPECT_EQ(ScreenWhereY(), 2);
  EXPECT_EQ(CurrentColour.foreground, 14);
}

TEST_F(OutputWireTest, DoorWriteLnToAPlainCallerStillColoursTheLocalScreen) {
  CallerInfo.AnsiGraphics = false;
  DoorWriteLn(0, 14, 0, "abc");
  EXPECT_EQ(Wire(), "abc\r\n");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "abc ");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x0E);
}

TEST_F(OutputWireTest, InlineColourCodes) {
  struct Case {
    bool ansi;
    std::string text;
    std::string wire;
  };
  const Case cases[] = {
      {true, "A\x0b[1EB", kEsc + "[0;1;37;40mA" + kEsc + "[0;1;33;44mB"},
      {false, "A\x0b[1EB", "AB"},
      {true, "\x0b[9E", kEsc + "[0;1;37;40m" + kEsc + "[1;5;33;44m"},
      {true, "x\x0b[07y\x0b[F0z", kEsc + "[0;1;37;40mx" + kEsc + "[0;0;37;40my" + kEsc + "[0;5;30;47mz"},
      // A digit that is missing or wrong keeps that part of the current colour.
      {true, "a\x0b[", kEsc + "[0;1;37;40ma" + kEsc + "[0;1;37;40m"},
      {true, "a\x0b[1zb", kEsc + "[0;1;37;40ma" + kEsc + "[0;1;37;44mb"},
      {false, "a\x0b[1", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    CallerInfo.AnsiGraphics = c.ansi;
    DoorWrite(0, 15, 0, c.text);
    EXPECT_EQ(Wire(), c.wire);
    EXPECT_EQ(CurrentColour.foreground, 15);
    EXPECT_EQ(CurrentColour.background, 0);
  }
}

TEST_F(OutputWireTest, DoorGotoXY) {
  struct Case {
    bool ansi;
    int row, column;
    std::string wire;
  };
  const Case cases[] = {
      {true, 26, 1, ""},   {true, 1, 81, ""},  {false, 5, 10, ""},
      {true, 7, 32, kEsc + "[0;1;37;40m" + kEsc + "[7;32H"},
      {true, 0, 0, kEsc + "[0;1;37;40m" + kEsc + "[0;0H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    CallerInfo.AnsiGraphics = c.ansi;
    ScreenGotoXY(3, 3);
    DoorGotoXY(c.row, c.column);
    EXPECT_EQ(Wire(), c.wire);
    if (c.wire.empty()) {
      EXPECT_EQ(ScreenWhereY(), 3);
    }
  }
  CallerInfo.AnsiGraphics = true;
  DoorGotoXY(7, 32);
  EXPECT_EQ(ScreenWhereY(), 7);
  EXPECT_EQ(ScreenWhereX(), 32);
}

TEST_F(OutputWireTest, NewLine) {
  ScreenGotoXY(10, 5);
  NewLine();
  EXPECT_EQ(Wire(), "\r\n");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 6);
}

TEST_F(OutputWireTest, ClearScreenWithoutTheStatusLine) {
  ScreenWrite("old text");
  ClearScreen();
  EXPECT_EQ(Wire(), kEsc + "[0;1;37;40m" + kEsc + "[2J" + kEsc + "[H");
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
  EXPECT_EQ(CurrentColour.foreground, 15);

  CallerInfo.AnsiGraphics = false;
  Snoop = false;
  ScreenWrite("old text");
  ClearScreen();
  EXPECT_EQ(Wire(), "\x0c");
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));  // cleared whatever Snoop says
}

TEST_F(OutputWireTest, ClearScreenWithTheStatusLineSendsAFormFeedAndSparesRows24And25) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi);
    CallerInfo.AnsiGraphics = ansi;
    StatusLineShown = true;
    for (int row = 1; row <= 25; ++row) WriteAttrText(1, row, 0x70, "row");
    ScreenGotoXY(5, 20);
    ClearScreen();
    // A terminal that takes the form feed as a line feed still clears.
    EXPECT_EQ(Wire(), ansi ? "\x0c" + kEsc + "[2J" + kEsc + "[H" : "\x0c");
    EXPECT_EQ(ScreenRowText(23).substr(0, 3), "   ");
    EXPECT_EQ(ScreenRowText(24).substr(0, 3), "row");
    EXPECT_EQ(ScreenRowText(25).substr(0, 3), "row");
    EXPECT_EQ(ScreenWhereX(), 1);
    EXPECT_EQ(ScreenWhereY(), 1);
  }
}

// The clear on every kind of line: an ANSI caller gets the ANSI clear and
// home after the form feed, a plain caller the form feed alone (a UTF-8
// line too); without the status line the ANSI clear goes in colour.
TEST_F(OutputWireTest, ClearScreenOnEveryKindOfLine) {
  struct Case {
    const char* options;
    bool ansi;
    bool status_line;
    std::string wire;
  };
  const std::string clear = kEsc + "[2J" + kEsc + "[H";
  const std::string colour_clear = kEsc + "[0;1;37;40m" + clear;
  std::vector<Case> cases;
  for (const char* options : {"", ",telnet", ",utf8"}) {
    cases.push_back({options, true, true, "\x0c" + clear});
    cases.push_back({options, false, true, "\x0c"});
    cases.push_back({options, true, false, colour_clear});
    cases.push_back({options, false, false, "\x0c"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.ansi ? " ANSI" : " plain") + (c.status_line ? " status" : ""));
    FossilResetForTests();
    fossil_env_.reset();
    fossil_env_ = std::make_unique<testing_support::ScopedFossil>("fd:" + std::to_string(fds_[0]) + c.options);
    ASSERT_TRUE(FossilPresent());
    std::string wire = Wire();  // a telnet line's negotiation first
    CallerInfo.AnsiGraphics = c.ansi;
    StatusLineShown = c.status_line;
    ClearScreen();
    wire = Wire();
    EXPECT_EQ(wire, c.wire);
  }
}

TEST_F(OutputWireTest, SnoopOffKeepsTheCallersTextOffTheLocalScreen) {
  Snoop = false;
  DoorWriteLn(0, 14, 0, "abc");
  EXPECT_EQ(Wire(), kEsc + "[0;1;33;40mabc" + kEsc + "[0;0;30;40m\r\n" + kEsc + "[0;1;33;40m");
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));
  EXPECT_EQ(ScreenWhereY(), 1);

  CallerInfo.AnsiGraphics = false;
  SetColor(1, 14, 0);  // a plain caller's colour still reaches the local screen
  EXPECT_EQ(ScreenTextAttr(), 0x1E);
  EXPECT_EQ(Wire(), "");
}

TEST_F(OutputWireTest, LocalModeSendsNothing) {
  CallerInfo.LocalMode = true;
  DoorWriteLn(0, 14, 0, "abc");
  DoorGotoXY(5, 5);
  ClearScreen();
  SendRemoteChar('x');
  LocalWriteLn(0, 15, 0, "notice");
  EXPECT_EQ(Wire(), "");
  EXPECT_EQ(ScreenRowText(1).substr(0, 6), "notice");
}

// A remote call whose port was given up: nothing more goes out, and with
// Snoop off the line ends still move the local cursor.
TEST_F(OutputWireTest, ASilencedPortSendsNothingAndItsLineEndsStayLocal) {
  Snoop = false;
  SilencePort();
  DoorWriteLn(0, 14, 0, "abc");
  ClearScreen();
  SendRemoteChar('x');
  DoorWriteLn(0, 14, 0, "def");
  EXPECT_EQ(ScreenWhereY(), 3);
  EXPECT_EQ(Wire(), "");
}

TEST_F(OutputWireTest, LineEndsKeepTheCursorAboveTheStatusLine) {
  StatusLineShown = true;
  WriteAttrText(1, 24, 0x70, "status");
  ScreenGotoXY(1, 23);
  DoorWriteLn(0, 7, 0, "last");
  EXPECT_EQ(ScreenWhereY(), 23);
  EXPECT_EQ(ScreenRowText(22).substr(0, 4), "last");
  EXPECT_EQ(ScreenRowText(24).substr(0, 6), "status");
}

TEST_F(OutputWireTest, EscapeSequencesRunLocallyAndAnOpenOneIsDropped) {
  SendText("ab" + kEsc + "[5;10Hc" + kEsc + "[1");
  EXPECT_EQ(Wire(), "ab" + kEsc + "[5;10Hc" + kEsc + "[1");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "ab ");
  EXPECT_EQ(ScreenRowText(5)[9], 'c');
  SendText("m");  // not the end of the earlier sequence
  EXPECT_EQ(ScreenRowText(5)[10], 'm');
}

TEST_F(OutputWireTest, SendRemoteBlockEndsWithSevenWhenTheCallerTakesNothingForSixtySeconds) {
  SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 1000);
  SetClock(&clock);
  CallerInfo.TimeLeft = 100;
  FillLine();
  std::string block(200, 'y');
  std::optional<int> code = HaltCodeOf([&] {
    for (int i = 0; i < 1000; ++i) SendRemoteBlock(block);
  });
  EXPECT_EQ(code, 7);
}

TEST_F(OutputWireTest, SendRemoteCharEndsWithSevenWhenTheBufferNeverEmpties) {
  for (bool out_buffer : {false, true}) {
    SCOPED_TRACE(out_buffer);
    SteppingClock clock({2026, 12, 20, 14, 30, 15, 99}, 1000);
    SetClock(&clock);
    CallerInfo.OutBuffer = out_buffer;
    CallerInfo.TimeLeft = 100;
    FillLine();
    std::optional<int> code = HaltCodeOf([&] {
      for (std::size_t i = 0; i < 2 * kFossilTxBufferSize; ++i) SendRemoteChar('z');
    });
    EXPECT_EQ(code, 7);
    TearDown();
    SetUp();
  }
}

}  // namespace
