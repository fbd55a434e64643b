#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/clock.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "runtime/directory_check.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

std::string Bytes(std::initializer_list<int> codes) {
  std::string text;
  for (int c : codes) text += static_cast<char>(c);
  return text;
}

struct CaseRow {
  int in;
  int upper;
  int lower;
};

// Code page 437 case: accented small letters without a capital become plain
// capitals; plain capitals stay plain when lowered.
TEST(TextHelpers, Cp437CaseTables) {
  const CaseRow rows[] = {
      {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'1', '1', '1'},
      {129, 154, 129}, {130, 144, 130}, {131, 'A', 131}, {132, 142, 132}, {133, 'A', 133},
      {134, 143, 134}, {135, 128, 135}, {136, 'E', 136}, {137, 'E', 137}, {138, 'E', 138},
      {139, 'I', 139}, {140, 'I', 140}, {141, 'I', 141}, {145, 146, 145}, {147, 'O', 147},
      {148, 153, 148}, {149, 'O', 149}, {150, 'U', 150}, {151, 'U', 151}, {152, 'Y', 152},
      {160, 'A', 160}, {161, 'I', 161}, {162, 'O', 162}, {163, 'U', 163}, {164, 165, 164},
      {128, 128, 135}, {142, 142, 132}, {143, 143, 134}, {144, 144, 130}, {146, 146, 145},
      {153, 153, 148}, {154, 154, 129}, {165, 165, 164}, {225, 225, 225}, {255, 255, 255},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(static_cast<char>(row.in))), row.upper);
    EXPECT_EQ(static_cast<unsigned char>(LowCaseChar(static_cast<char>(row.in))), row.lower);
  }
}

TEST(TextHelpers, UpperAndProperCase) {
  // café, déjà in code page 437
  EXPECT_EQ(UpperCaseText(Bytes({'c', 'a', 'f', 130})), Bytes({'C', 'A', 'F', 144}));
  EXPECT_EQ(UpperCaseText(Bytes({'d', 130, 'j', 133})), Bytes({'D', 144, 'J', 'A'}));
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"JAN-WILLEM van DIJK", "Jan-Willem Van Dijk"},
      {"jan de vries", "Jan De Vries"},
      {"JAN", "Jan"},
      {"", ""},
      {"  two  spaces", "  Two  Spaces"},
      {"o'neil", "O'neil"},
  };
  for (const auto& row : rows) EXPECT_EQ(ProperCase(row.in), row.out) << row.in;
}

TEST(TextHelpers, AsciiUpperCaseLeavesCodePage437AndLengthAlone) {
  EXPECT_EQ(AsciiUpperCase("dorinfo1.def"), "DORINFO1.DEF");
  EXPECT_EQ(AsciiUpperCase(Bytes({'c', 'a', 'f', 130, '{', '`'})), Bytes({'C', 'A', 'F', 130, '{', '`'}));
  const std::string long_text(300, 'x');
  EXPECT_EQ(AsciiUpperCase(long_text), std::string(300, 'X'));
}

TEST(TextHelpers, UpperHexDigitValueTakesUpperCaseDigitsOnly) {
  const std::pair<char, int> rows[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', -1},
                                       {'f', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}};
  for (const auto& [c, value] : rows) EXPECT_EQ(UpperHexDigitValue(c), value) << c;
}

TEST(TextHelpers, TrimTakesSpacesAndTabsFromBothEnds) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {" \t a b \t ", "a b"}, {"\t\t", ""}, {"", ""}, {"x", "x"}, {"\ra\n", "\ra\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(Trim(row.in), row.out) << row.in;
}

TEST(TextHelpers, CrLfLinesAreTheEndedLines) {
  struct Row {
    const char* in;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"", {}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\r\nunended", {"a"}},
      {"a\rb\nc\r\n", {"a\rb\nc"}},
  };
  for (const auto& row : rows) EXPECT_EQ(CrLfLines(row.in), row.lines) << row.in;
}

TEST(TextHelpers, TrimPadAndCut) {
  EXPECT_EQ(TrimLeft("   a b  "), "a b  ");
  EXPECT_EQ(TrimRight("   a b  "), "   a b");
  EXPECT_EQ(TrimLeft("    "), "");
  EXPECT_EQ(TrimRight("\tx\t"), "\tx\t");  // tabs are not spaces here
  EXPECT_EQ(PadLeft("42", 5), "   42");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadLeft("abcdef", 3), "abc");
  EXPECT_EQ(PadLeft("x", 0), "");
  EXPECT_EQ(LeftText("abcdef", 3), "abc");
  EXPECT_EQ(LeftText("ab", 5), "ab");
  EXPECT_EQ(LeftText("ab", 0), "");
  EXPECT_EQ(LeftText("ab", -1), "");
  EXPECT_EQ(RepeatChar('=', 3), "===");
  EXPECT_EQ(RepeatChar('=', 0), "");
  EXPECT_EQ(RepeatChar('=', 300).size(), 255u);
}

TEST(TextHelpers, FirstWords) {
  struct Row {
    const char* text;
    int count;
    const char* words;
  };
  const Row rows[] = {
      {"Jan de Vries", 2, "Jan de"}, {"Jan de Vries", 5, "Jan de Vries"}, {"", 3, ""},
      {"a  b", 2, "a "},  // two spaces make an empty word
      {"38400 BAUD,N,8,1", 1, "38400"}, {"word", 0, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(FirstWords(row.text, row.count), row.words) << row.text;
}

TEST(TextHelpers, NumbersAndFlags) {
  EXPECT_EQ(IntText(-12), "-12");
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(2147483647), "2147483647");
  EXPECT_EQ(HexText(2748), "0ABC");
  EXPECT_EQ(HexText(0), "0000");
  EXPECT_EQ(HexText(0xFFFF), "FFFF");
  EXPECT_EQ(FlagsText(0x01), "X-------");
  EXPECT_EQ(FlagsText(0x80), "-------X");
  EXPECT_EQ(FlagsText(0x05), "X-X-----");
  EXPECT_EQ(FlagsText(0x00), "--------");
}

TEST(TextHelpers, StrToInt) {
  struct Row {
    const char* text;
    int value;
  };
  const Row rows[] = {
      {"2", 2},     {"280", 280}, {"02", 2},      {"-5", -5},  {"+7", 7},      {"", 0},
      {"2:28", 0},  {"12a", 0},   {" 3", 3},      {"3 ", 0},   {"32767", 32767}, {"-32768", -32768},
      {"40000", 0}, {"-", 0},     {"99999999999", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(StrToInt(row.text), row.value) << row.text;
}

class ClockTexts : public ::testing::Test {
 protected:
  void TearDown() override { SetClock(nullptr); }
  ManualClock clock_;
};

TEST_F(ClockTexts, DatesAndTimes) {
  struct Row {
    DosDateTime when;
    const char* date;
    const char* time;
    const char* log_time;
  };
  const Row rows[] = {
      {{2000, 1, 1, 0, 0, 0, 0}, "01-01-00", "00:00:00", "00:00:00.00"},
      {{1995, 7, 4, 9, 5, 3, 7}, "07-04-95", "09:05:03", "09:05:03.07"},
      {{2026, 12, 20, 23, 59, 59, 99}, "12-20-26", "23:59:59", "23:59:59.99"},
  };
  SetClock(&clock_);
  for (const auto& row : rows) {
    clock_.Set(row.when);
    EXPECT_EQ(DateText(), row.date);
    EXPECT_EQ(TimeText(), row.time);
    EXPECT_EQ(LogTimeText(), row.log_time);
  }
}

// CheckDirectory on real directories: drive D is mapped to the scratch
// directory, which holds BBS.
class CheckDirectoryTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    std::filesystem::create_directory(dir_.path() / "BBS");
    InitKVDoor();
  }
  testing_support::ScopedDrive drive_d_{'D', dir_.str()};
};

TEST_F(CheckDirectoryTest, AnExistingDirectoryComesBackWithOneBackslash) {
  const struct {
    const char* directory;
    const char* result;
  } rows[] = {
      {"D:\\BBS\\", "D:\\BBS\\"}, {"D:\\BBS", "D:\\BBS\\"}, {"bbs", "bbs\\"}, {".\\", ".\\"}, {"", "\\"},
  };
  const std::filesystem::path start = std::filesystem::current_path();
  for (const auto& row : rows) {
    std::string result;
    EXPECT_EQ(Run([&] { result = CheckDirectory(row.directory); }), 0) << row.directory;
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(std::filesystem::current_path(), start) << row.directory;  // changed back
  }
}

TEST_F(CheckDirectoryTest, AMissingDirectoryIsReportedAndEndsWithSix) {
  CallerInfo.NodeText = "01";
  CallerInfo.DebugEnabled = true;
  EXPECT_EQ(Run([] { CheckDirectory("D:\\NOWHERE\\"); }), 6);
  auto row = [](int number) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(VideoBase()[(number - 1) * 160 + column * 2]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(1), "A Directory Change error has occured trying to locate");
  EXPECT_EQ(VideoBase()[1], 0x0F);
  EXPECT_EQ(row(2), "D:\\NOWHERE");
  EXPECT_EQ(VideoBase()[161], 0x0A);
  EXPECT_EQ(testing_support::ReadFileBytes(dir_.path() / "DEBUG01.KVD"),
            " % 12-20-26  14:30:17.42   Error Locating : D:\\NOWHERE\r\n");
  EXPECT_EQ(clock_.SleptMs(), 4000u);  // 2 s before the log line, 2 s more with debugging on
}

}  // namespace
