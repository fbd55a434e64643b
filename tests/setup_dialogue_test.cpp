// The setup dialogue driven by scripted keys on a set clock: the yes/no key,
// the clock saver, line input, the record written for typed answers, and
// the failure line when the file cannot be written.
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "setup/dialogue.h"
#include "setup/keys.h"
#include "setup/line_input.h"
#include "shared/setup_record.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedCwd;
using testing_support::TempDir;

using Screen = std::vector<std::uint8_t>;

Screen Snapshot() { return Screen(VideoBase(), VideoBase() + kScreenBytes); }
std::uint8_t CharIn(const Screen& s, int column, int row) { return s[(row - 1) * 160 + (column - 1) * 2]; }
std::uint8_t AttrIn(const Screen& s, int column, int row) { return s[(row - 1) * 160 + (column - 1) * 2 + 1]; }
std::string TextIn(const Screen& s, int column, int row, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(CharIn(s, column + static_cast<int>(i), row));
  return text;
}

// Keys that arrive after set times of waiting; each wait advances the clock.
// Running out of keys ends the test instead of waiting forever.
class ScriptedKeys {
 public:
  explicit ScriptedKeys(ManualClock& clock) : clock_(clock) {
    source_.key_pressed = [this] { return Pressed(); };
    source_.read_key = [this] { return Read(); };
    source_.wait = [this](int timeout_ms) { Wait(timeout_ms); };
    SetSetupKeySource(&source_);
  }
  ~ScriptedKeys() { SetSetupKeySource(nullptr); }

  void Type(const std::string& keys) {
    for (char c : keys) keys_.push_back({0, static_cast<std::uint8_t>(c)});
  }
  void Extended(std::uint8_t scan_code) {
    keys_.push_back({0, 0});
    keys_.push_back({0, scan_code});
  }
  // Every wait lasts `wait_ms` whatever the loop asked for (0: as asked).
  void FixWaits(int wait_ms) { fixed_wait_ms_ = wait_ms; }
  // A key that comes once `after_ms` of waiting passed since the last one.
  void After(std::uint64_t after_ms, std::uint8_t key) { keys_.push_back({after_ms, key}); }

  // The screen at the moment each key was first seen waiting.
  const std::vector<Screen>& Seen() const { return seen_; }
  // When each wait ended, in ms of waiting since the script began.
  const std::vector<std::uint64_t>& WaitEnds() const { return wait_ends_ms_; }
  bool Empty() const { return keys_.empty(); }

 private:
  struct Key {
    std::uint64_t after_ms = 0;
    std::uint8_t code = 0;
  };

  bool Pressed() {
    if (keys_.empty() || waited_ms_ < keys_.front().after_ms) return false;
    if (!seen_current_) {
      seen_.push_back(Snapshot());
      seen_current_ = true;
    }
    return true;
  }
  std::uint8_t Read() {
    if (!Pressed()) throw std::runtime_error("a key was read while none was waiting");
    const std::uint8_t code = keys_.front().code;
    keys_.pop_front();
    waited_ms_ = 0;
    seen_current_ = false;
    return code;
  }
  void Wait(int timeout_ms) {
    if (keys_.empty()) throw std::runtime_error("the script ran out of keys");
    if (timeout_ms <= 0) throw std::runtime_error("a wait without a time-out");
    if (fixed_wait_ms_ > 0) timeout_ms = fixed_wait_ms_;
    // As a real wait, it ends when the key comes.
    std::uint64_t wait_ms = static_cast<std::uint64_t>(timeout_ms);
    if (keys_.front().after_ms > waited_ms_) wait_ms = std::min(wait_ms, keys_.front().after_ms - waited_ms_);
    clock_.AdvanceMs(wait_ms);
    waited_ms_ += wait_ms;
    total_waited_ms_ += wait_ms;
    wait_ends_ms_.push_back(total_waited_ms_);
  }

  ManualClock& clock_;
  SetupKeySource source_;
  std::deque<Key> keys_;
  std::uint64_t waited_ms_ = 0;
  std::uint64_t total_waited_ms_ = 0;
  std::vector<std::uint64_t> wait_ends_ms_;
  bool seen_current_ = false;
  std::vector<Screen> seen_;
  int fixed_wait_ms_ = 0;
};

class SetupDialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenReset();
    SetClock(&clock_);
    SeedScreenSaver(1234);
  }
  void TearDown() override {
    SetClock(nullptr);
    ResetProgramEnd();
  }
  ManualClock clock_{DosDateTime{2024, 1, 4, 10, 0, 0, 50}};
  ScriptedKeys keys_{clock_};
};

// --- YesNoKey ---------------------------------------------------------------

TEST_F(SetupDialogueTest, YesNoKeyTakesJAndNInEitherCase) {
  struct Case {
    char key;
    bool yes;
  };
  for (const Case c : {Case{'J', true}, Case{'j', true}, Case{'N', false}, Case{'n', false}}) {
    keys_.Type(std::string(1, c.key));
    EXPECT_EQ(YesNoKey(), c.yes) << c.key;
  }
  EXPECT_EQ(ScreenBellCount(), 0u);
}

TEST_F(SetupDialogueTest, YesNoKeyIgnoresExtendedKeysAndBeepsAtOthers) {
  keys_.Extended(72);   // cursor up
  keys_.Extended(59);   // F1
  keys_.Extended('J');  // keypad minus has the scan code of "J": still no answer
  keys_.Extended('N');  // keypad plus
  EXPECT_EQ(ScreenBellCount(), 0u);
  keys_.Type("x1 \r");
  keys_.Type("n");
  EXPECT_FALSE(YesNoKey());
  EXPECT_EQ(ScreenBellCount(), 4u);
  EXPECT_TRUE(keys_.Empty());
}

// --- the clock saver ----------------------------------------------------------

// The cells whose attribute is white on light grey: where the clock is.
std::vector<int> ClockCells(const Screen& s) {
  std::vector<int> cells;
  for (int i = 0; i < kScreenBytes / 2; ++i)
    if (s[i * 2 + 1] == 0x7F) cells.push_back(i);
  return cells;
}

int BlankedCells(const Screen& s) {
  int count = 0;
  for (int i = 0; i < kScreenBytes / 2; ++i) count += s[i * 2] == ' ' && s[i * 2 + 1] == 0x00;
  return count;
}

class ScreenSaverTest : public SetupDialogueTest {
 protected:
  void SetUp() override {
    SetupDialogueTest::SetUp();
    ShowIntroduction();
    ScreenGotoXY(51, 22);
    before_ = Snapshot();
  }
  Screen before_;
};

TEST_F(ScreenSaverTest, NothingChangesUntil120ChangesOfTheSecond) {
  // The clock starts at .50, so the 120th change comes after 119.5 s and
  // the 121st after 120.5 s.
  keys_.After(120'000, 'J');
  EXPECT_TRUE(YesNoKey());
  ASSERT_EQ(keys_.Seen().size(), 1u);
  EXPECT_EQ(keys_.Seen()[0], before_);
}

TEST_F(ScreenSaverTest, PastTheTimeOutTheScreenDarkensAndTheClockJumps) {
  keys_.After(130'000, 'x');
  keys_.After(0, 'N');
  EXPECT_FALSE(YesNoKey());
  ASSERT_EQ(keys_.Seen().size(), 2u);
  const Screen& dark = keys_.Seen()[0];
  EXPECT_GT(BlankedCells(dark), 100);

  // One white-on-grey clock showing the time, in full on one row.
  const std::vector<int> clock_cells = ClockCells(dark);
  ASSERT_EQ(clock_cells.size(), 8u);
  const int column = clock_cells[0] % 80 + 1;
  const int row = clock_cells[0] / 80 + 1;
  EXPECT_LE(column, 72);
  EXPECT_EQ(clock_cells[7], clock_cells[0] + 7);
  EXPECT_EQ(TextIn(dark, column, row, 8), "10:02:10");

  // The key brings back the introduction and the cursor unchanged, then
  // counts as the answer: "x" beeps, and the next wait starts afresh.
  EXPECT_EQ(keys_.Seen()[1], before_);
  EXPECT_EQ(Snapshot(), before_);
  EXPECT_EQ(ScreenWhereX(), 51);
  EXPECT_EQ(ScreenWhereY(), 22);
  EXPECT_EQ(ScreenBellCount(), 1u);
}

TEST_F(ScreenSaverTest, TheClockLeavesAGreyCopyOfItsLastReading) {
  // Just after the 121st change: the clock has jumped once.
  keys_.After(120'600, 'j');
  EXPECT_TRUE(YesNoKey());
  const Screen& dark = keys_.Seen()[0];
  int grey_copies = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 73; ++column) {
      bool grey = true;
      for (int i = 0; i < 8 && grey; ++i) grey = AttrIn(dark, column + i, row) == 0x07;
      if (grey && TextIn(dark, column, row, 8) == "10:02:01") ++grey_copies;
    }
  }
  EXPECT_EQ(grey_copies, 1);
  EXPECT_EQ(ClockCells(dark).size(), 8u);
}

// Once the screen is dark the loop wakes a few times a second, not once a
// pass, and the blanking keeps pace with the grey copies the clock leaves.
TEST_F(ScreenSaverTest, ADarkScreenCostsAFewWakeUpsASecond) {
  constexpr std::uint64_t kKeyAfterMs = 600'000;
  keys_.After(kKeyAfterMs, 'J');
  EXPECT_TRUE(YesNoKey());
  const Screen& dark = keys_.Seen()[0];
  int grey_cells = 0;
  for (int i = 0; i < kScreenBytes / 2; ++i) {
    const std::uint8_t c = dark[i * 2];
    const std::uint8_t attribute = dark[i * 2 + 1];
    if (attribute == 0x7F) continue;  // the clock
    if (attribute == 0x07 && c != ' ') {
      ++grey_cells;
      continue;
    }
    ASSERT_TRUE(c == ' ' && (attribute & 0x70) == 0) << "cell " << i << " is not dark";
  }
  EXPECT_LT(grey_cells, 400) << "the grey copies are blanked as fast as before";
  // The last 100 s: at most five wake-ups a second.
  int late_waits = 0;
  for (std::uint64_t end_ms : keys_.WaitEnds()) late_waits += end_ms > kKeyAfterMs - 100'000;
  EXPECT_LE(late_waits, 500);
  EXPECT_GE(late_waits, 100) << "still at least one a second, as the clock moves";
}

// A few wake-ups a second in every phase draw what a pass every 10 ms
// draws: at moments while the screen counts, darkens and is dark, the same
// cells, the clock in the same place showing the same time.
TEST_F(ScreenSaverTest, AFewWakeUpsASecondDrawWhatAPassEvery10MsDraws) {
  for (std::uint64_t key_ms : {60'000u, 120'500u, 120'510u, 120'730u, 121'000u, 135'250u, 160'490u, 200'000u,
                               400'000u}) {
    SCOPED_TRACE(key_ms);
    std::vector<Screen> screens;
    std::vector<std::size_t> waits;
    for (int wait_ms : {0, 10}) {
      clock_.Set({2024, 1, 4, 10, 0, 0, 50});
      ScreenReset();
      ShowIntroduction();
      SeedScreenSaver(1234);
      ScriptedKeys keys(clock_);
      keys.FixWaits(wait_ms);
      keys.After(key_ms, 'J');
      EXPECT_TRUE(YesNoKey());
      screens.push_back(keys.Seen().at(0));
      waits.push_back(keys.WaitEnds().size());
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_LE(waits[0] * 1000, 5 * key_ms) << "at most five wake-ups a second";
  }
}

TEST_F(ScreenSaverTest, AFixedSeedGivesTheSamePositions) {
  keys_.After(125'000, 'J');
  YesNoKey();
  const Screen first = keys_.Seen()[0];
  clock_.Set({2024, 1, 4, 10, 0, 0, 50});
  ShowIntroduction();
  SeedScreenSaver(1234);
  keys_.After(125'000, 'J');
  YesNoKey();
  // The introduction redraws the same time, so whole screens must match.
  EXPECT_EQ(keys_.Seen()[1], first);
  clock_.Set({2024, 1, 4, 10, 0, 0, 50});
  ShowIntroduction();
  SeedScreenSaver(99);
  keys_.After(125'000, 'J');
  YesNoKey();
  EXPECT_NE(keys_.Seen()[2], first);
}

// --- line input -------------------------------------------------------------

constexpr std::uint8_t kLeft = 75, kRight = 77, kHome = 71, kEnd = 79, kDel = 83, kF1 = 59;

struct LineCase {
  const char* name;
  std::size_t capacity;
  std::vector<int> keys;  // negative: an extended key with that scan code
  std::string result;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineInputTest : public SetupDialogueTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInputTest, EditsAndKeepsWithinCapacity) {
  const LineCase& c = GetParam();
  for (int key : c.keys) {
    if (key < 0) {
      keys_.Extended(static_cast<std::uint8_t>(-key));
    } else {
      keys_.Type(std::string(1, static_cast<char>(key)));
    }
  }
  keys_.Type("\r");
  ScreenSetTextAttr(0x0B);
  ScreenGotoXY(48, 7);
  EXPECT_EQ(ReadLineInput(c.capacity), c.result);
  // The echo shows the result in the current colour, and nothing after it.
  const Screen s = Snapshot();
  EXPECT_EQ(TextIn(s, 48, 7, c.result.size() + 1), c.result + " ");
  for (std::size_t i = 0; i < c.result.size(); ++i) EXPECT_EQ(AttrIn(s, 48 + static_cast<int>(i), 7), 0x0B);
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputTest,
    ::testing::Values(
        LineCase{"Plain", 50, {'C', ':', '\\', 'F'}, "C:\\F"},
        LineCase{"Empty", 50, {}, ""},
        LineCase{"BackspaceErases", 50, {'a', 'b', 'c', 8, 8, 'x'}, "ax"},
        LineCase{"BackspaceAtStartDoesNothing", 50, {8, 'a', -kHome, 8}, "a"},
        LineCase{"InsertInTheMiddle", 50, {'a', 'c', -kLeft, 'b'}, "abc"},
        LineCase{"HomeEndAndDelete", 50, {'a', 'b', 'c', -kHome, -kDel, -kEnd, 'd', -kLeft, -kLeft, -kRight, 'X'},
                 "bcXd"},
        LineCase{"BeyondCapacityDropped", 4, {'2', ':', '2', '8', '0', '/', '1'}, "2:28"},
        LineCase{"InsertWhenFullDropped", 4, {'1', '2', '3', '4', -kHome, '9'}, "1234"},
        LineCase{"ExtendedAndControlKeysIgnored", 50, {-kF1, 'a', 3, 27, 9, 'b'}, "ab"},
        LineCase{"CodePage437Kept", 50, {'C', 0x82, 0xE1}, "C\x82\xE1"}),
    [](const ::testing::TestParamInfo<LineCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(SetupDialogueTest, LineInputWrapsAndBackspaceErasesOnTheNextRow) {
  keys_.Type(std::string(40, 'd'));
  keys_.Type("\b\b\r");
  ScreenGotoXY(48, 7);
  EXPECT_EQ(ReadLineInput(50), std::string(38, 'd'));
  const Screen s = Snapshot();
  EXPECT_EQ(TextIn(s, 48, 7, 33), std::string(33, 'd'));
  EXPECT_EQ(TextIn(s, 1, 8, 7), std::string(5, 'd') + "  ");
}

// --- the dialogue and its record ---------------------------------------------

struct Answers {
  std::string form_dir, zone, net, node, netmail_dir, ansi_dir;
};

struct RecordCase {
  const char* name;
  Answers typed;
  Answers kept;
};

// The 168 bytes of the record by hand: each field a length byte, then its
// text, zeros to the end of the field.
std::string ExpectedRecord(const Answers& a) {
  std::string bytes(168, '\0');
  auto put = [&bytes](std::size_t offset, const std::string& text) {
    bytes[offset] = static_cast<char>(text.size());
    bytes.replace(offset + 1, text.size(), text);
  };
  put(0, a.form_dir);
  put(51, a.netmail_dir);
  put(102, a.ansi_dir);
  put(153, a.zone);
  put(158, a.net);
  put(163, a.node);
  return bytes;
}

void TypeAnswers(ScriptedKeys& keys, const Answers& a) {
  for (const std::string* answer : {&a.form_dir, &a.zone, &a.net, &a.node, &a.netmail_dir, &a.ansi_dir}) {
    keys.Type(*answer + "\r");
  }
}

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class SetupRecordTest : public SetupDialogueTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  TempDir dir_;
};

TEST_P(SetupRecordTest, TheFileHoldsExactlyWhatWasTyped) {
  const RecordCase& c = GetParam();
  TypeAnswers(keys_, c.typed);
  {
    ScopedCwd cwd(dir_.path());
    SetupDialogue();
  }
  const std::string bytes = ReadFileBytes(dir_.path() / "SetVorn.CFG");
  ASSERT_EQ(bytes.size(), 168u);
  EXPECT_EQ(bytes, ExpectedRecord(c.kept));
  const SetupRecord record = SetupRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()));
  EXPECT_EQ(record.FormDir, c.kept.form_dir);
  EXPECT_EQ(record.AddrZone, c.kept.zone);
  EXPECT_EQ(record.AddrNet, c.kept.net);
  EXPECT_EQ(record.AddrNode, c.kept.node);
  EXPECT_EQ(record.NetmailDir, c.kept.netmail_dir);
  EXPECT_EQ(record.AnsiDir, c.kept.ansi_dir);
  EXPECT_EQ(clock_.SleptMs(), 1500u);
}

const std::string k50(50, 'F');
const std::string k60 = std::string(50, 'G') + "overflowed";

INSTANTIATE_TEST_SUITE_P(
    Answers, SetupRecordTest,
    ::testing::Values(
        RecordCase{"Typical",
                   {"C:\\VORN\\FORMS", "2", "280", "1", "C:\\FD\\NETMAIL\\", "c:\\vorn\\ansi"},
                   {"C:\\VORN\\FORMS", "2", "280", "1", "C:\\FD\\NETMAIL\\", "c:\\vorn\\ansi"}},
        RecordCase{"FullLength", {k50, "1234", "5678", "9012", k50, k50}, {k50, "1234", "5678", "9012", k50, k50}},
        RecordCase{"OverLong",
                   {k60, "123456", "65535", "99999", k60, k60},
                   {k60.substr(0, 50), "1234", "6553", "9999", k60.substr(0, 50), k60.substr(0, 50)}},
        RecordCase{"EmptyAddress", {"D", "", "", "", "N", "A"}, {"D", "", "", "", "N", "A"}},
        RecordCase{"WholeAddressInTheZone", {"D", "2:280/1", "", "", "N", "A"}, {"D", "2:28", "", "", "N", "A"}},
        RecordCase{"StoredAsTypedNotTrimmed", {" x ", " 2", "0x1", "-3", "\\", "a b"}, {" x ", " 2", "0x1", "-3", "\\", "a b"}}),
    [](const ::testing::TestParamInfo<RecordCase>& param_info) { return std::string(param_info.param.name); });

// A directory the door cannot do without: an empty answer, or spaces alone,
// is asked again, and only a named directory is written.
TEST_F(SetupDialogueTest, AnEmptyDirectoryIsAskedAgain) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  keys_.Type("\r   \rFORMS\r2\r280\r1\r\rNETMAIL\r \r\rANSI\r");
  SetupDialogue();
  EXPECT_TRUE(keys_.Empty());
  const std::string bytes = ReadFileBytes(dir.path() / "SetVorn.CFG");
  ASSERT_EQ(bytes.size(), 168u);
  const SetupRecord record = SetupRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()));
  EXPECT_EQ(record.FormDir, "FORMS");
  EXPECT_EQ(record.NetmailDir, "NETMAIL");
  EXPECT_EQ(record.AnsiDir, "ANSI");
  EXPECT_EQ(record.AddrNet, "280");
}

TEST_F(SetupDialogueTest, TheQuestionsStandAtTheirRowsAndColours) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  TypeAnswers(keys_, {"FORMS", "2", "280", "1", "NETMAIL", "ANSI"});
  SetupDialogue();
  const std::vector<Screen>& seen = keys_.Seen();
  ASSERT_EQ(seen.size(), std::string("FORMS\r2\r280\r1\rNETMAIL\rANSI\r").size());

  // The first question, on its own screen, with the answer's first key.
  const Screen& first = seen[0];
  const std::string form_prompt = "Welke Directory moet de aanmelding komen : ";
  EXPECT_EQ(TextIn(first, 5, 7, form_prompt.size()), form_prompt);
  EXPECT_EQ(AttrIn(first, 5, 7), 3);
  EXPECT_EQ(CharIn(first, 70, 6), 217);  // framed

  // The last key (Enter of the last answer): the five other questions with
  // their answers.
  const Screen& last = seen.back();
  struct Line {
    int row;
    std::string prompt;
    std::string answer;
    std::uint8_t answer_attr;
  };
  const std::vector<Line> lines = {
      {8, "Wat is het 1e nummer van uw nodenummer ? : ", "2", 11},
      {9, "Wat is het 2e nummer van uw nodenummer ? : ", "280", 11},
      {10, "Wat is het 3e nummer van uw nodenummer ? : ", "1", 11},
      {11, "Het path naar uw netmail directory? :", "NETMAIL", 11},
      {12, "Waar wilt u het ansi file plaatsen?: ", "ANSI", 3},
  };
  const std::string warning = "Bij de nodenummers geen : of / invullen !!!!";
  EXPECT_EQ(TextIn(last, 5, 7, warning.size()), warning);
  EXPECT_EQ(AttrIn(last, 5, 7), 14);
  for (const Line& line : lines) {
    SCOPED_TRACE(line.prompt);
    EXPECT_EQ(TextIn(last, 5, line.row, line.prompt.size()), line.prompt);
    EXPECT_EQ(AttrIn(last, 5, line.row), 3);
    const int answer_column = 5 + static_cast<int>(line.prompt.size());
    EXPECT_EQ(TextIn(last, answer_column, line.row, line.answer.size()), line.answer);
    EXPECT_EQ(AttrIn(last, answer_column, line.row), line.answer_attr);
  }

  // The success screen.
  const Screen done = Snapshot();
  const std::string success = "     Setup met succes naar disk geschreven.";
  EXPECT_EQ(TextIn(done, 15, 13, success.size()), success);
  EXPECT_EQ(AttrIn(done, 20, 13), 11);
  EXPECT_EQ(TextIn(done, 15, 14, 48), std::string(48, static_cast<char>(205)));
  EXPECT_EQ(CharIn(done, 63, 14), ' ');
  EXPECT_EQ(AttrIn(done, 15, 14), 12);
  EXPECT_EQ(ScreenWhereX(), 10);
  EXPECT_EQ(ScreenWhereY(), 12);
}

TEST_F(SetupDialogueTest, TheIntroductionEndsWithZeroOnNoAndWritesNothing) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  keys_.Extended(72);
  keys_.Type("xn");
  EXPECT_EQ(RunProgram(SetupProgram), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  const Screen s = Snapshot();
  EXPECT_EQ(TextIn(s, 15, 13, 44), "Dit is het Setup programma voor de Kremvale.");
  EXPECT_EQ(AttrIn(s, 15, 13), 11);
  EXPECT_EQ(TextIn(s, 15, 14, 48), std::string(48, static_cast<char>(205)));
  EXPECT_EQ(TextIn(s, 25, 22, 25), "Wilt u doorgaan J/N.....:");
  EXPECT_EQ(AttrIn(s, 25, 22), 10);
  EXPECT_EQ(ScreenBellCount(), 1u);
}

// --- a file that cannot be written -----------------------------------------

struct FailureCase {
  const char* name;
  int dos_error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SetupWriteFailureTest : public SetupDialogueTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  TempDir dir_;
};

TEST_P(SetupWriteFailureTest, ShowsWhyAndEndsWithAnErrorCode) {
  const FailureCase& c = GetParam();
  const std::filesystem::path gone = dir_.path() / "gone";
  const std::string old_record(168, 'o');
  testing_support::WriteFileBytes(dir_.path() / "SetVorn.CFG", old_record);
  keys_.Type("J");
  TypeAnswers(keys_, {"FORMS", "2", "280", "1", "NETMAIL", "ANSI"});
  int status = -1;
  {
    ScopedCwd cwd(dir_.path());
    if (std::string(c.name) == "DirectoryRemoved") {
      // Creating fails even for root: the current directory no longer exists.
      std::filesystem::create_directory(gone);
      std::filesystem::current_path(gone);
      std::filesystem::remove(gone);
    }
    // Writing fails even for root: the record does not fit.
    std::optional<testing_support::ScopedFileSizeLimit> full;
    if (std::string(c.name) == "DiskFull") full.emplace(100);
    status = RunProgram([] {
      ShowIntroduction();
      if (YesNoKey()) SetupDialogue();
    });
  }
  EXPECT_NE(status, 0);
  EXPECT_EQ(status, kExitSetupNotWritten);
  // The old file stays as it was, and no temporary file is left beside it.
  EXPECT_EQ(testing_support::ReadFileBytes(dir_.path() / "SetVorn.CFG"), old_record);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"SetVorn.CFG"});
  const Screen s = Snapshot();
  const std::string failure = "     Setup kon niet naar disk geschreven worden.";
  EXPECT_EQ(TextIn(s, 15, 13, failure.size()), failure);
  EXPECT_EQ(AttrIn(s, 15, 13), 12);
  const std::string reason = "     " + DosErrorText(c.dos_error);
  EXPECT_EQ(TextIn(s, 15, 15, reason.size()), reason);
  EXPECT_EQ(TextIn(s, 15, 14, 48), std::string(48, static_cast<char>(205)));
  EXPECT_EQ(clock_.SleptMs(), 1500u);
}

INSTANTIATE_TEST_SUITE_P(Failures, SetupWriteFailureTest,
                         ::testing::Values(FailureCase{"DiskFull", 101}, FailureCase{"DirectoryRemoved", 3}),
                         [](const ::testing::TestParamInfo<FailureCase>& param_info) { return std::string(param_info.param.name); });

// SetVorn.CFG on a file system with no room left: the old file is kept byte
// for byte and no temporary file is left beside it.
TEST_F(SetupDialogueTest, AFullFileSystemKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a small tmpfs for a full file system cannot be mounted";
  TempDir dir;
  testing_support::FullFileSystem disk(dir.path() / "full");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs failed: a full file system cannot be made here";
  const std::string old_record(168, 'o');
  disk.Put("SetVorn.CFG", old_record);
  disk.Fill();
  keys_.Type("J");
  TypeAnswers(keys_, {"FORMS", "2", "280", "1", "NETMAIL", "ANSI"});
  int status = 0;
  {
    ScopedCwd cwd(dir.path() / "full");
    status = RunProgram([] {
      ShowIntroduction();
      if (YesNoKey()) SetupDialogue();
    });
  }
  EXPECT_EQ(status, kExitSetupNotWritten);
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "full" / "SetVorn.CFG"), old_record);
  EXPECT_EQ(disk.Others(), std::vector<std::string>{"SetVorn.CFG"});
}

}  // namespace
