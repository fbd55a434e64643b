// A screen line's plain characters go out a run at a time: over a corpus of
// screens (the examples and made ones full of wraps, control characters,
// codes and escape sequences near the status line) the caller's bytes and
// the local screen are exactly those of one piece per character.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/terminal_wire.h"
#include "support/test_support.h"
#include "terminal/show_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const DosDateTime kStart{2026, 12, 20, 14, 30, 15, 42};

// What a display leaves behind on both screens.
struct Result {
  std::string wire;
  std::string cells;
  int column = 0;
  int row = 0;
  std::uint8_t attribute = 0;
  unsigned bells = 0;
};

// A made screen: lines of text, long and short, mixed with what makes the
// local cursor move or wrap, with escape sequences that put it near the
// status line, and with the file's codes.
std::string MadeScreen(unsigned seed, int longest = 240, int fewest_lines = 40) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> inserts = {
      "\x1b[23;75H", "\x1b[22;1H", "\x1b[24;1H", "\x1b[25;80H", "\x1b[1;33;44m", "\x1b[0m", "\x1b[s",
      "\x1b[u",      "\x1b[5C",    "\x1b[3D",   "\x1b[K",      "\x1b[2J",      "\x1bX",  "\x1b",
      "\x06" "A",    "\x06" "Z",   "\x0b[1E",   "\x0b]258",    "\x0bO",        "\x0bI",  "\x0c",
      "\x17",        "\x04",       "\x05",      "\x08\x08",    "\r",           "\a",     "\t",
      std::string(1, '\0'),
  };
  std::string screen;
  const int lines = fewest_lines + pick(fewest_lines);
  for (int n = 0; n < lines; ++n) {
    std::string line;
    const int length = pick(5) == 0 ? 0 : pick(4) == 0 ? 79 + pick(4) : pick(longest);
    while (static_cast<int>(line.size()) < length) {
      if (pick(12) == 0) {
        line += inserts[static_cast<std::size_t>(pick(static_cast<int>(inserts.size())))];
      } else {
        line += static_cast<char>(pick(3) == 0 ? 0xB0 + pick(48) : 'a' + pick(26));
      }
    }
    screen += line + "\r\n";
  }
  return screen;
}

// A made screen of field codes among text and sequences, the codes at
// every column near the status line and lines long enough that the
// caller's bytes go out in the middle of one (past 4 KB).
std::string MadeFieldScreen(unsigned seed, int longest) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> codes = {
      "\x06" "A", "\x06" "B", "\x06" "X", "\x06" "L", "\x06" "<", "\x06" "3", "\x0b" "I", "\x0b" "J",
      "\x0b" "O", "\x0b" "A", "\x0b" "W", "\x0b" "R", "\x0b]258", "\x0b[1E", "\x06" "\x0b" "A", "\x06",
  };
  const std::vector<std::string> sequences = {"\x1b[0;1;33;44m", "\x1b[K", "\x1b[s", "\x1b[u", "\x1b[3D", "\x1b[7C"};
  std::string screen;
  for (int n = 0; n < 12; ++n) {
    std::string line = "\x1b[" + std::to_string(21 + pick(5)) + ";" + std::to_string(60 + pick(21)) + "H";
    const int length = pick(3) == 0 ? longest : pick(300);
    while (static_cast<int>(line.size()) < length) {
      const int kind = pick(10);
      if (kind < 4) {
        line += codes[static_cast<std::size_t>(pick(static_cast<int>(codes.size())))];
      } else if (kind < 5) {
        line += sequences[static_cast<std::size_t>(pick(static_cast<int>(sequences.size())))];
      } else if (kind < 6) {
        line += pick(4) == 0 ? "\b" : pick(2) == 0 ? "\r" : "\a";
      } else {
        for (int k = pick(12); k >= 0; --k) line += static_cast<char>(pick(3) == 0 ? 0xB0 + pick(48) : 'a' + pick(26));
      }
    }
    screen += line + "\r\n";
  }
  return screen;
}

std::vector<std::string> Corpus() {
  std::vector<std::string> screens;
  for (const char* name : {"vorn.ans", "D_Info.ans", "D_Invoer.ans", "D_Out.ans", "d_not.ans"}) {
    screens.push_back(ReadFileBytes(testing_support::SourceDir() / "examples" / name));
  }
  for (unsigned seed = 1; seed <= 12; ++seed) screens.push_back(MadeScreen(seed));
  // Lines far longer than a row, up to 2,000 bytes (a screen stays within
  // what the line holds before the test reads it).
  for (unsigned seed = 13; seed <= 14; ++seed) screens.push_back(MadeScreen(seed, 2000, 10));
  // Lines of exactly one row, and of one row and a character, from column 1
  // of the row above the status line.
  screens.push_back("\x1b[23;1H" + std::string(80, 'w') + "\r\n" + std::string(81, 'v') + "\r\n");
  // Sequences the line end cuts off or that hold controls, a lone ESC at
  // the end (which takes the line end into its sequence on the local
  // screen), a sequence longer than the interpreter keeps, field codes at
  // the end, text on the status line's rows.
  for (const char* screen : {"\x1b[24;1Habc\x1b\r\nde\x1b[\r\nf\x1b[1;3\r\ng\x1b[1;3\bmh\r\n",
                             "\x1b[25;79Hij\r\nk\x1b[24;1H\r\nl\x1b[25;1H\x06" "A\r\n\x1b[23;78H\x0bI\r\n",
                             "\x1b[23;79H\x06" "B\r\n\x1b[23;80Hm\x0b]497\r\nn\x0b\r\no\x06\r\n",
                             "\x1b[s\x1b[24;1H\x1b[u\x1b[Kp\x1b[A\x1b[5Cq\x1b[24;75H\x1bXrs\r\n"}) {
    screens.push_back(screen);
  }
  screens.push_back("\x1b[23;1H\x1b[" + std::string(300, '1') + "m" + std::string(90, 't') + "\r\n");
  // Field codes among everything else, at a line's end too, in lines of
  // up to 6,000 bytes.
  for (unsigned seed = 15; seed <= 20; ++seed) screens.push_back(MadeFieldScreen(seed, seed % 2 == 0 ? 6000 : 400));
  // Field texts that end a row, wrap onto the status line's rows or end
  // the line there.
  screens.push_back("\x1b[23;73H\x0bI\x0bJ\x06X\r\n\x1b[23;72H\x0bIab\r\n\x1b[24;79H\x06<\x0bI\r\n"
                    "\x1b[25;75Hcd\x0bJ\x06" "A\r\n\x1b[23;78H\x06Lx\x1b[0m\x06Xy\x0bI\r\n");
  // A field text and the plain run after it that end just before the
  // row's end, at it or one past it, that end the line there, or that
  // start on the status line's rows.
  for (const char* at : {"\x1b[23;60H", "\x1b[23;63H", "\x1b[23;64H", "\x1b[24;70H", "\x1b[25;1H"}) {
    screens.push_back(std::string(at) + "\x06" "X" + std::string(14, 'f') + "\x06" "L" + std::string(3, 'g') + "\r\n" +
                      at + "\x06" "X" + std::string(15, 'h') + "\r\n" + at + "\x06" "X" + std::string(16, 'i') +
                      "\x0b" "I" + std::string(78, 'j') + "\x06" "X" + std::string(79, 'k') + "\r\n");
  }
  // In a line that gathers already, field texts with the run after each
  // that end at the row's end, followed by a cursor move up: from row 22
  // the cursor wraps to row 23 and the next one onto the status line's
  // row; from row 23 the status line must make room at once.
  for (const char* at : {"\x1b[22;70H", "\x1b[23;70H", "\x1b[23;71H"}) {
    screens.push_back(std::string("\x06L\x1b[5C") + at + "\x06L" + std::string(10, 'm') + "\x06X" +
                      std::string(77, 'q') + "\x1b[An\x06L" + std::string(9, 'o') + "\x1b[Ap\r\n");
  }
  // Backspaces, a carriage return and a bell just before a wrap.
  screens.push_back("\x1b[23;1H" + std::string(78, 'a') + "\b\b" + std::string(10, 'b') + "\r\n\x1b[23;70Hcc\r" +
                    std::string(85, 'd') + "\a" + std::string(3, 'e') + "\r\n");
  return screens;
}

class ShowFileRunsTest : public WireFixture {
 protected:
  void TearDown() override {
    SetShowFileRuns(true);
    WireFixture::TearDown();
  }

  Result Show(const std::string& screen, bool runs) {
    clock_.Set(kStart);
    ResetTerminalState();
    ScreenReset();
    SuperviseSession();
    CallerInfo.TimeLeft = 60;
    StatusTemplates24[1] = "status ~C ~R";
    StatusTemplates25[1] = "second row";
    SelectStatusPage(1);
    WriteFileBytes("exitinfo.bbs", std::string(2363, '\0'));
    WriteFileBytes("SCREEN.ANS", screen);
    Type("\r\r");  // for a wait-for-Enter code
    SetShowFileRuns(runs);
    ShowFile(0, 0, 0, "screen.ans", "");
    Result result;
    result.wire = Wire();
    result.cells.assign(reinterpret_cast<const char*>(VideoBase()), kScreenBytes);
    result.column = ScreenWhereX();
    result.row = ScreenWhereY();
    result.attribute = ScreenTextAttr();
    result.bells = ScreenBellCount();
    // Keys the screen did not take are dropped.
    while (RemoteCharReady()) ReadRemoteChar();
    return result;
  }
};

TEST_F(ShowFileRunsTest, SameBytesAndCellsAsOnePiecePerCharacter) {
  const std::vector<std::string> screens = Corpus();
  for (std::size_t n = 0; n < screens.size(); ++n) {
    SCOPED_TRACE("screen " + std::to_string(n));
    const Result one_by_one = Show(screens[n], false);
    const Result in_runs = Show(screens[n], true);
    ASSERT_FALSE(one_by_one.wire.empty());
    EXPECT_EQ(in_runs.wire, one_by_one.wire);
    EXPECT_EQ(in_runs.cells, one_by_one.cells);
    EXPECT_EQ(in_runs.column, one_by_one.column);
    EXPECT_EQ(in_runs.row, one_by_one.row);
    EXPECT_EQ(in_runs.attribute, one_by_one.attribute);
    EXPECT_EQ(in_runs.bells, one_by_one.bells);
  }
}

}  // namespace
