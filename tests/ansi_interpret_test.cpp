// The local ANSI interpreter: colour state that carries over, cursor moves
// that stay on the screen, and the number reading of its parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localscreen/ansi_interpret.h"
#include "platform/console/screen.h"

namespace {

class AnsiInterpretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenReset();
    ResetAnsiState();
  }
  void Run(const std::vector<std::string>& sequences) {
    for (const std::string& s : sequences) AnsiInterpret(s);
  }
};

struct ColourCase {
  std::vector<std::string> sequences;
  std::uint8_t attribute;
};

TEST_F(AnsiInterpretTest, GraphicRenditionGivesTheAttribute) {
  const ColourCase cases[] = {
      {{"[0;1;33;44m"}, 0x1E},               // bright yellow on blue
      {{"[33;1m"}, 0x0E},                    // brown, then bold: yellow
      {{"[1m", "[31m"}, 0x0C},               // bold carries over: bright red
      {{"[5;31m"}, 0x84},                    // red blinking
      {{"[1;44m", "[m"}, 0x07},              // no parameter reads as 0
      {{"[0;32m", "[38;5;200m"}, 0x82},      // 38 and 20 ignored, 5 blinks
      {{"[0;100m"}, 0x07},                   // two digits count: 10 is ignored
      {{"[0;4;7;8;36m"}, 0x03},              // underline, reverse, hidden ignored
      {{"[0;47;30m"}, 0x70},
      {{"[0;1;2;3;4;6;7;8;9;34;31m"}, 0x09},  // the eleventh parameter is not honoured
      {{"[;5m"}, 0x87},                      // an empty parameter reads as 0
      {{"[1;;34m"}, 0x01},                   // and resets bold before the blue
      {{"[ 1;31m"}, 0x0C},                   // a space before the digit is skipped
      {{"[0;1;-1;+32m"}, 0x0F},              // two characters a parameter: -1 is 255, +3 is 3
      {{"[5m", "[0;1;31; 44m"}, 0x0C},       // " 4" after three plain ones: read as 4, from the state before
      {{"[0;31m", "m"}, 0x07},               // without "[" too: no parameter reads as 0
      {{"[0;31m", "[123m"}, 0x04},           // 12 is ignored and its third digit skipped
      {{"[0;31m", "[44;m"}, 0x07},           // an empty last parameter resets
      {{"[0;31m", "[99;255;44m"}, 0x14},     // out-of-range values change nothing
      {{"[5m", "[1;30m"}, 0x88},             // bold black blinking
      {{"[0;31m", std::string(300, ';') + "44m"}, 0x04},  // cut to 255 characters: no final letter
      {{"[0;31m", "[44" + std::string(251, ' ') + "m"}, 0x14},  // 255 characters are read whole
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.sequences.back());
    ScreenReset();
    ResetAnsiState();
    Run(c.sequences);
    EXPECT_EQ(ScreenTextAttr(), c.attribute);
  }
}

// Renditions met again (their effects are kept by their characters) give
// what they give from the colours they meet, lengths up to 16 and past it,
// and sequences that share their first or last characters stay apart.
TEST_F(AnsiInterpretTest, RenditionsMetAgainActOnTheColoursTheyMeet) {
  const std::pair<std::string, std::uint8_t> steps[] = {
      {"[0;1;33;44m", 0x1E}, {"[31m", 0x1C}, {"[0m", 0x07}, {"[31m", 0x04}, {"[5m", 0x84}, {"[31m", 0x84},
      {"[0;44;31m", 0x14},   {"[0;41;34m", 0x41}, {"[0;44;31m", 0x14}, {"[1m", 0x1C}, {"[44;31m", 0x1C},
      {"[0;1;2;3;4;6;34m", 0x09}, {"[0;1;2;3;4;6;31m", 0x0C}, {"[0;7;2;3;4;6;31m", 0x04},
      {"[0;1;2;3;4;6;7;34m", 0x09}, {"[0;1;2;3;4;6;7;31m", 0x0C}, {"[0;1;2;3;4;6;7;34m", 0x09},
      {"m", 0x07}, {"[1m", 0x0F}, {"m", 0x07}, {"[m", 0x07}, {"[1m", 0x0F}, {"[m", 0x07},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [sequence, attribute] : steps) {
      SCOPED_TRACE(sequence);
      AnsiInterpret(sequence);
      EXPECT_EQ(ScreenTextAttr(), attribute);
    }
  }
}

// A rendition worked out once acts as the sequence does, from whatever
// colours it meets, and leaves the same colours for the sequences after it.
TEST_F(AnsiInterpretTest, ARenditionWorkedOutOnceActsAsItsSequence) {
  const std::string starts[] = {"[0m", "[1m", "[5m", "[1;5;44m", "[0;1;36;41m"};
  const std::string sequences[] = {"[0;1;33;44m", "[0;0;37;40m", "[1;5;31;42m", "[0;5;34;47m",
                                   "[31m", "[44m", "[1m", "[m", "[0;1m", "[0;1;31;5m"};
  for (const std::string& start : starts) {
    for (const std::string& sequence : sequences) {
      SCOPED_TRACE(start + " then " + sequence);
      std::vector<std::uint8_t> interpreted, applied;
      for (int way = 0; way < 2; ++way) {
        ScreenReset();
        ResetAnsiState();
        AnsiInterpret(start);
        if (way == 0) {
          AnsiInterpret(sequence);
        } else {
          AnsiApplyRendition(AnsiRenditionOf(sequence));
        }
        std::vector<std::uint8_t>& seen = way == 0 ? interpreted : applied;
        seen.push_back(ScreenTextAttr());
        for (const char* after : {"[32m", "[45m", "[1m"}) {
          AnsiInterpret(after);
          seen.push_back(ScreenTextAttr());
        }
      }
      EXPECT_EQ(applied, interpreted);
    }
  }
}

struct CursorCase {
  int column, row;
  std::string sequence;
  int to_column, to_row;
};

TEST_F(AnsiInterpretTest, CursorMovesStayOnTheScreen) {
  const CursorCase cases[] = {
      {10, 3, "[5A", 10, 1},  {2, 10, "[10D", 1, 10},  {10, 24, "[5B", 10, 24}, {10, 20, "[5B", 10, 25},
      {75, 5, "[6C", 75, 5},  {75, 5, "[5C", 80, 5},   {10, 10, "[A", 10, 9},   {10, 10, "[0A", 10, 10},
      {10, 10, "[C", 11, 10}, {10, 10, "[12;H", 1, 12}, {10, 10, "[H", 1, 1},   {10, 10, "[5;10H", 10, 5},
      {1, 1, "[5;10f", 10, 5}, {10, 10, "[30;1H", 10, 10}, {10, 10, "[1;99H", 10, 10}, {10, 10, "[0;0H", 1, 1},
      {10, 10, "[u", 10, 10}, {10, 10, "[2Z", 10, 10},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.sequence);
    ScreenGotoXY(c.column, c.row);
    AnsiInterpret(c.sequence);
    EXPECT_EQ(ScreenWhereX(), c.to_column);
    EXPECT_EQ(ScreenWhereY(), c.to_row);
  }
}

TEST_F(AnsiInterpretTest, SaveAndRestoreCursor) {
  ScreenGotoXY(17, 8);
  AnsiInterpret("[s");
  ScreenGotoXY(1, 20);
  AnsiInterpret("[u");
  EXPECT_EQ(ScreenWhereX(), 17);
  EXPECT_EQ(ScreenWhereY(), 8);
}

TEST_F(AnsiInterpretTest, ClearingUsesTheCurrentAttribute) {
  ScreenWrite("hello world");
  ScreenGotoXY(6, 1);
  AnsiInterpret("[0;37;44m");
  AnsiInterpret("[K");
  EXPECT_EQ(ScreenWhereX(), 6);
  EXPECT_EQ(VideoBase()[4 * 2], 'o');
  EXPECT_EQ(VideoBase()[5 * 2], ' ');
  EXPECT_EQ(VideoBase()[5 * 2 + 1], 0x17);
  EXPECT_EQ(VideoBase()[4 * 2 + 1], 0x07);

  ScreenGotoXY(30, 12);
  AnsiInterpret("[J");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);
  EXPECT_EQ(VideoBase()[0], ' ');
  EXPECT_EQ(VideoBase()[kScreenBytes - 1], 0x17);
}

TEST(ParseAnsiNumber, ReadsTheNumberAtTheStart) {
  const std::pair<std::string, int> cases[] = {
      {"1;", 1}, {"33", 33}, {"m", 0}, {"", 0}, {" 7", 7}, {"5m", 5}, {"-1", 255}, {"300", 44}, {"+4x", 4}, {";", 0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseAnsiNumber(text), value);
  }
}

}  // namespace
