// Screen-file display against a caller on a real socket pair.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "localscreen/ansi_interpret.h"
#include "platform/line/fossil.h"
#include "platform/console/screen.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/terminal_wire.h"
#include "support/test_support.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/show_file.h"
#include "terminal/status_line.h"
#include "terminal/supervision.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::ScopedFossil;
using testing_support::WriteFileBytes;

constexpr int kPeerWaitMs = 2000;
constexpr int kQuietMs = 200;

// Everything the caller received until the line stays quiet.
std::string PeerReadAll(int fd) {
  std::string got;
  int wait_ms = kPeerWaitMs;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, wait_ms) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    wait_ms = kQuietMs;
  }
  return got;
}

// The text without its ANSI escape sequences.
std::string StripEscapes(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of(kAnsiFinalLetters, i + 2);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string LocalRow(int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(VideoBase()[(row - 1) * 160 + (column - 1) * 2]);
  }
  return text;
}

// A known caller: the drop-file fields and an EXITINFO.BBS on disk.
void WriteKnownExitInfo() {
  ExitInfoRecord& info = CallerInfo.ExitInfo;
  info = ExitInfoRecord{};
  info.SetLong(exitinfo::kTotalCalls, 23817);
  info.SetText(exitinfo::kName, exitinfo::kNameCapacity, "Piet Jansen");
  info.SetText(exitinfo::kHandle, exitinfo::kHandleCapacity, "Pietje");
  info.SetText(exitinfo::kAddress1, exitinfo::kAddressCapacity, "Dorpsstraat 1");
  info.SetText(exitinfo::kAddress2, exitinfo::kAddressCapacity, "1234 AB");
  info.SetText(exitinfo::kAddress3, exitinfo::kAddressCapacity, "Lutjebroek");
  info.SetText(exitinfo::kDataPhone, exitinfo::kPhoneCapacity, "0228-654321");
  info.SetText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity, "0228-123456");
  info.SetText(exitinfo::kLastTime, exitinfo::kLastTimeCapacity, "21:05");
  info.SetText(exitinfo::kLastDate, exitinfo::kDateCapacity, "12-18-26");
  info.bytes[exitinfo::kAttribute] = 0x44;
  info.bytes[exitinfo::kAttribute2] = 0x01;
  info.SetLong(exitinfo::kCredit, -250);
  info.SetWord(exitinfo::kMsgsPosted, 65535);
  info.SetWord(exitinfo::kSecurity, 100);
  info.SetLong(exitinfo::kLastRead, 4211);
  info.SetLong(exitinfo::kNoCalls, 86);
  info.SetLong(exitinfo::kUploads, 4);
  info.SetLong(exitinfo::kDownloads, 31);
  info.SetLong(exitinfo::kUploadsK, 812);
  info.SetLong(exitinfo::kDownloadsK, 5230);
  info.SetWord(exitinfo::kElapsed, static_cast<std::uint16_t>(-12));
  info.SetWord(exitinfo::kScreenLength, 24);
  info.SetText(exitinfo::kFirstDate, exitinfo::kDateCapacity, "03-02-24");
  info.SetText(exitinfo::kBirthDate, exitinfo::kDateCapacity, "07-14-71");
  info.SetText(exitinfo::kSubDate, exitinfo::kDateCapacity, "01-01-27");
  info.bytes[exitinfo::kDateFormat] = 3;
  info.SetWord(exitinfo::kNumberPages, 1);
  WriteFileBytes("exitinfo.bbs",
                 std::string(reinterpret_cast<const char*>(info.bytes.data()), info.bytes.size()));
  // ShowFile must read the file, not keep what is in memory.
  info = ExitInfoRecord{};
}

class ShowFileTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fossil_.emplace("fd:" + std::to_string(fds_[0]));
    InitKVDoor();
    CallerInfo.LocalMode = false;
    CallerInfo.AnsiGraphics = true;
    CallerInfo.PageLength = 24;
    CallerInfo.UserName = "piet jansen";
    CallerInfo.FirstName = "piet";
    CallerInfo.Location = "LUTJEBROEK";
    CallerInfo.FlagsA = "X-X-----";
    CallerInfo.FlagsB = "--------";
    CallerInfo.FlagsC = "-------X";
    CallerInfo.FlagsD = "XXXXXXXX";
    CallerInfo.TimeLeft = 45;
    CallerInfo.BaudText = "38400 BAUD";
    StatusLineShown = false;
    ASSERT_TRUE(FossilPresent());
    WriteKnownExitInfo();
  }
  void TearDown() override {
    FossilResetForTests();
    for (int fd : fds_) close(fd);
    DoorFixture::TearDown();
  }

  // The caller types these keys before the screen is shown.
  void CallerTypes(const std::string& keys) {
    ASSERT_EQ(write(fds_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Shows `content` as a screen file; the bytes the caller received.
  std::string Show(const std::string& content, std::uint8_t pause_mode = 0, std::uint8_t prompt_colour = 0,
                   std::uint8_t colour = 0) {
    WriteFileBytes(dir_.path() / "TEST.ANS", content);
    exit_code_ = Run([&] { ShowFile(colour, pause_mode, prompt_colour, "test.ans", ""); });
    FossilDrain(kPeerWaitMs);
    return PeerReadAll(fds_[1]);
  }

  int fds_[2] = {-1, -1};
  std::optional<ScopedFossil> fossil_;
  int exit_code_ = -1;
};

struct CodeCase {
  std::string code;
  std::string prints;
};

TEST_F(ShowFileTest, FieldCodesOfControlF) {
  const CodeCase cases[] = {
      {"A", "Piet Jansen"}, {"B", "Lutjebroek"}, {"C", "Hidden"},       {"D", "0228-654321"},
      {"E", "0228-123456"}, {"F", "12-18-26"},   {"G", "21:05"},        {"H", "X-X-----"},
      {"I", "--------"},    {"J", "-------X"},   {"K", "XXXXXXXX"},     {"L", "-250"},
      {"M", "65535"},       {"N", "4211"},       {"O", "100"},          {"P", "86"},
      {"Q", "4"},           {"R", "812"},        {"S", "31"},           {"T", "5230"},
      {"U", "-12"},         {"V", "24"},         {"W", "Piet"},         {"X", "YES"},
      {"Y", "YES"},         {"Z", "NO"},         {"0", "YES"},          {"1", "NO"},
      {"2", "YES"},         {"3", "Pietje"},     {"4", "03-02-24"},     {"5", "07-14-71"},
      {"6", "01-01-27"},    {"$", "Dorpsstraat 1"}, {"%", "1234 AB"},   {"&", "Lutjebroek"},
      {"<", "DD-Mmm-YY"},   {"?", "N/A"},        {"a", "N/A"},
  };
  std::string content;
  for (const CodeCase& c : cases) content += "[\x06" + c.code + "]\r\n";
  std::vector<std::string> lines = SplitLines(Show(content));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "[" + cases[i].prints + "]") << cases[i].code;
}

TEST_F(ShowFileTest, FieldCodesOfControlK) {
  const CodeCase cases[] = {
      {"A", "23817"},     {"F", "1"},     {"I", "14:30:15"}, {"J", "12-20-26"}, {"L", "0"},
      {"N", "0"},         {"P", "0"},     {"M", "-12"},       {"R", "38400"},
      {"S", "31"},        {"T", "5230"},  {"U", "-12"},      {"V", "24"},       {"W", "piet"},
      {"X", "YES"},       {"Y", "YES"},   {"Z", "NO"},       {"0", "YES"},      {"1", "NO"},
      {"2", "YES"},       {"B", "N/A"},   {"Q", "N/A"},      {"]497", "***MESSAGE*** from"},
      {"]496", "on node"}, {"]258", "Press (RETURN) to continue:"}, {"]123", "N/A"},
  };
  std::string content;
  for (const CodeCase& c : cases) content += "[\x0b" + c.code + "]\r\n";
  std::vector<std::string> lines = SplitLines(Show(content));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "[" + cases[i].prints + "]") << cases[i].code;
}

TEST_F(ShowFileTest, TimeLeftIsTheMinutesLeftNow) {
  // The watchdogs may charge a minute while the screen is shown.
  std::string wire = Show("[\x0bO]\r\n");
  EXPECT_EQ(wire, "[" + std::to_string(CallerInfo.TimeLeft) + "]\r\n");
  EXPECT_GE(CallerInfo.TimeLeft, 44);
}

// Each ^K O shows the minutes as they are at that code, however often the
// minutes change during one screen.
TEST_F(ShowFileTest, TimeLeftFollowsAMinuteChargedDuringTheScreen) {
  SupervisionHook charge;
  charge.supervise = [] { --CallerInfo.TimeLeft; };
  SetSupervisionHook(charge);
  CallerInfo.TimeLeft = 10;
  // The line's block write runs the step too: each code shows fewer.
  const std::string wire = Show("\x0bO \x0bO\r\n\x0bO\r\n");
  int first = 0, second = 0, third = 0;
  ASSERT_EQ(std::sscanf(wire.c_str(), "%d %d\r\n%d\r\n", &first, &second, &third), 3) << wire;
  EXPECT_EQ(first, 9);
  EXPECT_EQ(second, 8);
  EXPECT_LT(third, second);
  EXPECT_GE(third, CallerInfo.TimeLeft);
}

// With the watchdogs counting, a ^K O charges the minute the clock has
// reached since the last step before it shows the minutes, in the middle of
// a line too (no block goes out between the codes of one short line).
TEST_F(ShowFileTest, TimeLeftChargedAtTheCodeOnceAMinuteIsDue) {
  SteppingClock clock(DosDateTime{2026, 12, 20, 14, 30, 15, 42}, 7000);  // seven seconds a reading
  SetClock(&clock);
  SuperviseSession();  // this minute is charged
  CallerInfo.TimeLeft = 45;
  std::string line;
  for (int n = 0; n < 12; ++n) line += "\x0bO ";
  const std::string wire = Show(line + "\r\n");
  SetClock(&clock_);
  ASSERT_EQ(exit_code_, 0) << testing::PrintToString(wire);
  std::vector<int> shown;
  for (std::size_t at = 0; at < wire.size();) {
    std::size_t used = 0;
    shown.push_back(std::stoi(wire.substr(at), &used));
    at += used + 1;
    if (wire.compare(at, 2, "\r\n") == 0) break;
  }
  ASSERT_EQ(shown.size(), 12u) << wire;
  for (std::size_t n = 1; n < shown.size(); ++n) EXPECT_LE(shown[n], shown[n - 1]) << wire;
  EXPECT_EQ(shown.front(), 45) << wire;
  EXPECT_LT(shown.back(), 45) << wire;
  EXPECT_GE(shown.back(), CallerInfo.TimeLeft);
}

// A screen makes each field text once, but the time follows the clock and
// a name stays the same however often it comes.
TEST_F(ShowFileTest, FieldTextsOfOneScreenFollowTheClock) {
  const std::vector<std::string> lines =
      SplitLines(Show("\x0bI \x06" "A \x0bJ\x17\x0bI \x06" "A \x0bJ\r\n"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 29), "14:30:15 Piet Jansen 12-20-26");
  const std::string later = lines[0].substr(29);
  EXPECT_NE(later.substr(0, 8), "14:30:15");  // the ^W waited
  EXPECT_EQ(later.substr(0, 6), "14:30:");
  EXPECT_EQ(later.substr(8), " Piet Jansen 12-20-26");
}

TEST_F(ShowFileTest, BaudTextWithoutASpacePrintsNothing) {
  CallerInfo.BaudText = "Local";
  EXPECT_EQ(Show("[\x0bR]\r\n"), "[]\r\n");
}

TEST_F(ShowFileTest, DateFormatCode) {
  const std::pair<std::uint8_t, const char*> formats[] = {
      {0, "DD-MM-YY "}, {1, "MM-DD-YY "}, {2, "YY-MM-DD "}, {3, "DD-Mmm-YY"}, {4, ""}};
  for (auto [format, text] : formats) {
    std::string bytes = testing_support::ReadFileBytes(dir_.path() / "exitinfo.bbs");
    bytes[exitinfo::kDateFormat] = static_cast<char>(format);
    WriteFileBytes(dir_.path() / "exitinfo.bbs", bytes);
    EXPECT_EQ(Show("\x06<\r\n"), std::string(text) + "\r\n") << int(format);
  }
}

TEST_F(ShowFileTest, ColourCodesOfControlK) {
  std::string wire = Show("a\x0b[1Eb\r\n");
  EXPECT_EQ(wire, "a" + ColourSequence(1, 14, 0) + "b\r\n");
  EXPECT_EQ(CurrentColour.background, 1);
  EXPECT_EQ(CurrentColour.foreground, 14);
  EXPECT_EQ(CurrentColour.blink, 0);
  wire = Show("\x0b[9E\r\n");
  EXPECT_EQ(wire, ColourSequence(1, 14, 1) + "\r\n");
  EXPECT_EQ(CurrentColour.blink, 1);
}

TEST_F(ShowFileTest, CodesCutOffAtTheLineEnd) {
  const CodeCase cases[] = {
      {"x\x06", "xN/A"},       // ^F without its letter
      {"x\x0b", "xN/A"},       // ^K without its letter
      {"x\x0b]25", "xN/A"},    // a prompt number cut short
      {"x\x0b[1", "x"},        // a colour code without its foreground
      {"x\x1b[1;3", "x\x1b[1;3"},  // a sequence without its final goes out to the end
      {"\x06" "A", "Piet Jansen"},  // a field code alone on its line still ends it
  };
  for (const CodeCase& c : cases) EXPECT_EQ(Show(c.code + "\r\ny\r\n"), c.prints + "\r\ny\r\n") << c.prints;
}

// A screen line of today's ANSI art, `length` bytes: colour sequences, text,
// block characters and a ^K code all along it, then (past the 255th byte)
// a cursor move, a ^W and a ^F code. `prints` gets what the caller receives
// for it, line end included.
std::string LongScreenLine(std::size_t length, std::string& prints) {
  const std::string unit = "\x1b[1;33;44mWelkom \xdb\xb2\xb1 \x1b[0;37;40mbij de BBS \x0b" "A calls ";
  const std::string unit_prints = "\x1b[1;33;44mWelkom \xdb\xb2\xb1 \x1b[0;37;40mbij de BBS 23817 calls ";
  const std::string tail = "\x1b[10;1HEND\x17\x06" "A";
  const std::string tail_prints = "\x1b[10;1HENDPiet Jansen";
  std::string line;
  prints.clear();
  while (line.size() + unit.size() + tail.size() <= length) {
    line += unit;
    prints += unit_prints;
  }
  const std::string filler(length - line.size() - tail.size(), 'x');
  line += filler + tail;
  prints += filler + tail_prints + "\r\n";
  return line;
}

// A line of any length goes out whole, its codes expanded, inside escape
// sequences and past 255 bytes too; the local screen shows what the caller
// gets, and a ^W in it pauses as on a short line.
TEST_F(ShowFileTest, LongLinesGoOutWhole) {
  for (std::size_t length : {256u, 1000u, 100000u}) {
    SCOPED_TRACE(length);
    std::string prints;
    const std::string line = LongScreenLine(length, prints);
    ASSERT_EQ(line.size(), length);
    ScreenReset();
    ResetAnsiState();
    const std::uint64_t slept_ms = clock_.SleptMs();
    EXPECT_EQ(Show(line + "\r\ny\r\n"), prints + "y\r\n");
    // Two seconds, each after the time a line whose queue stands still gets
    // (this caller reads only at the end), as on a short line.
    EXPECT_EQ(clock_.SleptMs() - slept_ms, 2000u + 2 * kLineQueueStillMs);
    EXPECT_EQ(LocalRow(10).substr(0, 14), "ENDPiet Jansen");
    const std::string cells(reinterpret_cast<const char*>(VideoBase()), kScreenBytes);

    // The same bytes shown at once on a fresh local screen.
    ScreenReset();
    ResetAnsiState();
    ShowLocalText(prints + "y\r\n");
    EXPECT_EQ(cells, std::string(reinterpret_cast<const char*>(VideoBase()), kScreenBytes));
  }
}

TEST_F(ShowFileTest, ALongLineCountsAsOneLineForPaging) {
  std::string prints;
  const std::string line = LongScreenLine(100000, prints);
  std::string content;
  for (int n = 0; n < 23; ++n) content += "a\r\n";
  CallerTypes("\r");
  const std::string wire = Show(content + line + "\r\nz\r\n", 2, 14);
  const std::size_t prompt = wire.find("More? (Y,n) ");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(wire.substr(0, 23 * 3), content);
  EXPECT_EQ(wire.find(prints), 23u * 3);
  EXPECT_GT(prompt, 23 * 3 + prints.size() - 1);
  EXPECT_EQ(wire.find("More?", prompt + 1), std::string::npos);
  EXPECT_EQ(wire.substr(wire.size() - 3), "z\r\n");
}

TEST_F(ShowFileTest, EscapeSequencesGoOutWhole) {
  // Whole, the local interpreter places the text; in pieces it would not.
  std::string wire = Show("\x1b[5;10HX\x1b[0;1;33mY\r\n");
  EXPECT_EQ(wire, "\x1b[5;10HX\x1b[0;1;33mY\r\n");
  EXPECT_EQ(LocalRow(5).substr(9, 2), "XY");
  EXPECT_EQ(VideoBase()[(5 - 1) * 160 + 10 * 2 + 1], 0x0E);
}

TEST_F(ShowFileTest, OneByteControlCodes) {
  // 02h and 03h vanish; an ESC not followed by "[" and other controls pass.
  EXPECT_EQ(Show("a\x02\x03" "b\x1b" "c\x07\r\n"), "ab\x1b" "c\x07\r\n");
  // 01h waits for Enter; other keys are swallowed.
  CallerTypes("xy\r");
  EXPECT_EQ(Show("a\x01" "b\r\n"), "ab\r\n");
  EXPECT_EQ(exit_code_, 0);
  // 17h pauses one second, and once more for itself: two in all. Before
  // each pause the "a" is given the time a line whose queue stands still
  // gets (this caller reads only at the end).
  const std::uint64_t slept_ms = clock_.SleptMs();
  EXPECT_EQ(Show("a\x17" "b\r\n"), "ab\r\n");
  EXPECT_EQ(clock_.SleptMs() - slept_ms, 2000u + 2 * kLineQueueStillMs);
}

TEST_F(ShowFileTest, FormFeedClearsTheScreen) {
  Show("AAA\r\n\x0c" "B\r\n");
  EXPECT_EQ(LocalRow(1).substr(0, 3), "B  ");
}

TEST_F(ShowFileTest, ExitInfoIsReadAtEveryCall) {
  EXPECT_EQ(Show("\x06" "3\r\n"), "Pietje\r\n");
  std::string bytes = testing_support::ReadFileBytes(dir_.path() / "exitinfo.bbs");
  bytes[exitinfo::kHandle] = 3;
  bytes.replace(exitinfo::kHandle + 1, 3, "Kim");
  WriteFileBytes(dir_.path() / "exitinfo.bbs", bytes);
  EXPECT_EQ(Show("\x06" "3\r\n"), "Kim\r\n");
  fs::remove(dir_.path() / "exitinfo.bbs");
  Show("x\r\n");
  EXPECT_EQ(exit_code_, 5);
}

TEST_F(ShowFileTest, TheMissingFileMessageShowsTheCompletedName) {
  exit_code_ = Run([] { ShowFile(0, 0, 0, "welcome", "door"); });
  FossilDrain(kPeerWaitMs);
  std::string wire = PeerReadAll(fds_[1]);
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(StripEscapes(wire), "ShowFile Error: missing file: DOOR\\WELCOME.ASC\r\n");
  EXPECT_NE(wire.find(ColourSequence(0, 1, 0) + "ShowFile Error"), std::string::npos);
  EXPECT_NE(wire.find(ColourSequence(0, 5, 0) + "DOOR\\WELCOME.ASC"), std::string::npos);
}

TEST_F(ShowFileTest, ChoosesBetweenAnsAndAsc) {
  fs::create_directory(dir_.path() / "door");
  WriteFileBytes(dir_.path() / "door" / "WELCOME.ANS", "x");
  struct NameCase {
    bool ansi;
    const char* name;
    const char* directory;
    const char* opens;
  };
  const NameCase cases[] = {
      {true, "welcome", "door", "DOOR\\WELCOME.ANS"},
      {false, "welcome", "door", "DOOR\\WELCOME.ASC"},
      {true, "news", "door", "DOOR\\NEWS.ASC"},
      {true, "welcome", "", "WELCOME.ASC"},
      {true, "D_Info.ans", "C:\\DOOR", "C:\\DOOR\\D_INFO.ANS"},
      {true, "D_Info.ans", "C:\\DOOR\\", "C:\\DOOR\\D_INFO.ANS"},
      {true, "notes.txt", "door", "DOOR\\NOTES.TXT"},
  };
  for (const NameCase& c : cases) {
    CallerInfo.AnsiGraphics = c.ansi;
    EXPECT_EQ(ShowFileName(c.name, c.directory), c.opens) << c.name << " in " << c.directory;
  }
}

std::string NumberedLines(int count) {
  std::string content;
  for (int n = 1; n <= count; ++n) content += "line " + std::to_string(n) + "\r\n";
  return content;
}

// Each piece keeps the local cursor above rows 24 and 25: a long file
// scrolls rows 1 to 23 only, and the status line stays whole.
TEST_F(ShowFileTest, TheTextStaysAboveTheStatusLine) {
  CallerInfo.NodeText = "01";
  BuildStatusTemplates();
  StatusLineShown = true;
  Show(NumberedLines(30));
  EXPECT_EQ(LocalRow(22).substr(0, 8), "line 30 ");
  EXPECT_EQ(LocalRow(23), std::string(kScreenColumns, ' '));
  EXPECT_EQ(LocalRow(24).substr(0, 12), " Piet Jansen");
  for (int row : {24, 25}) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_EQ(VideoBase()[(row - 1) * 160 + (column - 1) * 2 + 1], kStatusAttribute) << row << "," << column;
    }
  }
}

TEST_F(ShowFileTest, PagingWithMorePrompt) {
  CallerTypes("\r");
  std::string plain = StripEscapes(Show(NumberedLines(30), 2, 14));
  std::string first_page = StripEscapes(NumberedLines(24));
  ASSERT_EQ(plain.substr(0, first_page.size()), first_page);
  EXPECT_EQ(plain.substr(first_page.size(), 12), "More? (Y,n) ");
  EXPECT_NE(plain.find("line 30\r\n"), std::string::npos);

  CallerTypes("xN");
  plain = StripEscapes(Show(NumberedLines(30), 2, 14));
  EXPECT_EQ(plain.find("line 25"), std::string::npos);
  EXPECT_NE(plain.find("More? (Y,n) "), std::string::npos);
}

TEST_F(ShowFileTest, PagingWithPausedPrompt) {
  CallerTypes("x");
  std::string plain = StripEscapes(Show(NumberedLines(30), 1, 14));
  std::size_t paused = plain.find("---PAUSED---");
  ASSERT_NE(paused, std::string::npos);
  EXPECT_LT(plain.find("line 24\r\n"), paused);
  EXPECT_GT(plain.find("line 25\r\n"), paused);
  EXPECT_NE(plain.find("line 30\r\n"), std::string::npos);
}

TEST_F(ShowFileTest, PagingSwitchedOff) {
  const struct {
    const char* what;
    std::string content;
    std::uint8_t pause_mode;
    std::uint8_t prompt_colour;
  } cases[] = {
      {"prompt colour 0", NumberedLines(30), 1, 0},
      {"05h at the top", "\x05" + NumberedLines(30), 2, 14},
      {"pause mode out of range", NumberedLines(30), 3, 14},
  };
  for (const auto& c : cases) {
    std::string plain = StripEscapes(Show(c.content, c.pause_mode, c.prompt_colour));
    EXPECT_EQ(plain.find("PAUSED"), std::string::npos) << c.what;
    EXPECT_EQ(plain.find("More?"), std::string::npos) << c.what;
    EXPECT_NE(plain.find("line 30\r\n"), std::string::npos) << c.what;
  }
  // 04h turns paging back on after 05h.
  CallerTypes("n");
  std::string plain = StripEscapes(Show("\x05line 0\r\n\x04" + NumberedLines(30), 2, 14));
  EXPECT_NE(plain.find("More? (Y,n) "), std::string::npos);
}

TEST_F(ShowFileTest, EmptyLinesNeverBreakAPage) {
  // The 24th line is empty: the break comes after the next non-empty one.
  std::string content = NumberedLines(23) + "\r\nline 25\r\nline 26\r\n";
  CallerTypes("\r");
  std::string plain = StripEscapes(Show(content, 2, 14));
  std::size_t more = plain.find("More? (Y,n) ");
  ASSERT_NE(more, std::string::npos);
  EXPECT_LT(plain.find("line 25\r\n"), more);
  EXPECT_GT(plain.find("line 26\r\n"), more);
}

}  // namespace
