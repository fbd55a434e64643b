// The FTS-0001 stored-message writer: header bytes, control lines, body
// pieces, dates and serials, numbering, the file writers, and a real tosser.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "netmail/msg_writer.h"
#include "platform/process/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/le.h"
#include "support/ftn_check.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedCwd;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr char kCr = '\r';
const std::string kCtrlA = "\x01";

// Installs a standing clock and a fresh writer state for each test.
class NetmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMsgWriter();
    SetClock(&clock_);
  }
  void TearDown() override {
    SetClock(nullptr);
    ResetMsgWriter();
  }
  void SetNow(int year, int month, int day, int hour, int minute, int second) {
    DosDateTime now;
    now.year = year;
    now.month = month;
    now.day = day;
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    clock_.Set(now);
  }

  ManualClock clock_;
};

MsgHeader DoorLikeHeader() {
  MsgHeader header;
  header.FromName = "Gelvane-Door v1.02";
  header.ToName = "Jan de Vries";
  header.Subject = "Piet Jansen heeft zich als donateur aangemeld.";
  header.OrigZone = header.DestZone = 2;
  header.OrigNet = header.DestNet = 280;
  header.OrigNode = header.DestNode = 1;
  header.Attribute = msgattr::kPrivate | msgattr::kKillSent | msgattr::kLocal;
  return header;
}

std::vector<std::string> Lines(const MsgText& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body.Joined()) {
    if (c == kCr) {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

std::vector<std::size_t> PieceSizes(const MsgText& body) {
  std::vector<std::size_t> sizes;
  for (const std::string& piece : body.pieces) sizes.push_back(piece.size());
  return sizes;
}

// ---- header ----

TEST(MsgHeaderTest, EncodesEveryFieldAtItsOffset) {
  MsgHeader header;
  header.FromName = "From";
  header.ToName = "To";
  header.Subject = "Subj";
  header.DateTime = "05 Mar 24  07:08:09";
  header.TimesRead = 0x0102;
  header.DestNode = 0x0304;
  header.OrigNode = 0x0506;
  header.Cost = 0x0708;
  header.OrigNet = 0x090A;
  header.DestNet = 0x0B0C;
  header.DestZone = 0x0D0E;
  header.OrigZone = 0x0F10;
  header.DestPoint = 0x1112;
  header.OrigPoint = 0x1314;
  header.ReplyTo = 0x1516;
  header.Attribute = 0x0181;
  header.NextReply = 0xFFEE;
  std::vector<std::uint8_t> bytes = header.Encode();
  ASSERT_EQ(bytes.size(), 190u);

  struct Word {
    std::size_t offset;
    std::uint16_t value;
  };
  const Word words[] = {{164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
                        {174, 0x0B0C}, {176, 0x0D0E}, {178, 0x0F10}, {180, 0x1112}, {182, 0x1314},
                        {184, 0x1516}, {186, 0x0181}, {188, 0xFFEE}};
  for (const Word& word : words) {
    EXPECT_EQ(GetLe16(bytes.data() + word.offset), word.value) << "offset " << word.offset;
  }

  struct Field {
    std::size_t offset;
    std::size_t size;
    std::string text;
  };
  const Field fields[] = {{0, 36, "From"}, {36, 36, "To"}, {72, 72, "Subj"}, {144, 20, "05 Mar 24  07:08:09"}};
  for (const Field& field : fields) {
    std::string expected = field.text + std::string(field.size - field.text.size(), '\0');
    EXPECT_EQ(std::string(bytes.begin() + field.offset, bytes.begin() + field.offset + field.size), expected)
        << "offset " << field.offset;
  }
}

TEST(MsgHeaderTest, FullTextFieldsEndInZeroAndShortenedOnesLeaveNoOldCharacters) {
  MsgHeader header;
  header.FromName = std::string(40, 'F');  // cut to 35
  header.Subject = std::string(71, 'S');
  header.ToName = std::string(35, 'x');
  header.ToName = "ab";  // the old characters stay in memory past the length
  std::vector<std::uint8_t> bytes = header.Encode();
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 72), "ab" + std::string(34, '\0'));
  EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 144), std::string(71, 'S') + '\0');
}

// ---- text pieces ----

TEST(MsgTextTest, AppendFillsTheLastPieceBeforeStartingAnother) {
  struct Case {
    std::string start;
    std::size_t appended;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"", 300, {255, 45}},
      {"abc", 300, {255, 48}},
      {std::string(255, 'a'), 10, {255, 10}},
      {"", 255, {255}},
      {"", 600, {255, 255, 90}},
      {"x", 0, {1}},
  };
  for (const Case& c : cases) {
    MsgTextPtr body = NewMsgText(c.start);
    std::string text(c.appended, 'z');
    AppendMsgText(*body, text);
    EXPECT_EQ(PieceSizes(*body), c.sizes) << c.start.size() << " + " << c.appended;
    EXPECT_EQ(body->Joined(), c.start + text);
  }
}

TEST(MsgTextTest, NewBodyAlwaysHasOnePieceAndFreeReleasesIt) {
  MsgTextPtr body = NewMsgText("");
  EXPECT_EQ(PieceSizes(*body), std::vector<std::size_t>{0});
  FreeMsgText(body);
  EXPECT_EQ(body, nullptr);
}

// ---- numbers and addresses ----

TEST(MsgWriterTextTest, AddrText) {
  EXPECT_EQ(AddrText(2, 280, 1, 0), "2:280/1");
  EXPECT_EQ(AddrText(2, 280, 1, 5), "2:280/1.5");
  EXPECT_EQ(AddrText(0, 0, 0, 0), "0:0/0");
  EXPECT_EQ(AddrText(65535, 65535, 65535, 65535), "65535:65535/65535.65535");
}

TEST(MsgWriterTextTest, HexLongIsEightUpperCaseDigits) {
  EXPECT_EQ(HexLong(0), "00000000");
  EXPECT_EQ(HexLong(0x1A), "0000001A");
  EXPECT_EQ(HexLong(0xDEADBEEF), "DEADBEEF");
  EXPECT_EQ(HexLong(0xFFFFFFFF), "FFFFFFFF");
}

TEST(UnixTimeTest, CountsLocalSecondsSince1970) {
  struct Case {
    DosDateTime when;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{2000, 1, 1, 0, 0, 0, 0}, 946684800},
      {{2000, 2, 29, 0, 0, 1, 0}, 951782401},
      {{2024, 2, 29, 12, 34, 56, 0}, 1709210096},
      {{2038, 12, 31, 23, 59, 59, 0}, 2177452799u},
  };
  for (const Case& c : cases) {
    std::uint32_t seconds = 12345;
    EXPECT_TRUE(UnixTime(c.when, seconds)) << c.when.year << "-" << c.when.month << "-" << c.when.day;
    EXPECT_EQ(seconds, c.seconds) << c.when.year << "-" << c.when.month << "-" << c.when.day;
  }
}

TEST(UnixTimeTest, FailsOutsideItsYearsAndOnImpossibleDates) {
  const DosDateTime bad[] = {
      {1969, 12, 31, 23, 59, 59, 0}, {2039, 1, 1, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0},
      {2023, 2, 29, 0, 0, 0, 0},     {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0},     {2024, 0, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, 0, 60, 0, 0},     {2024, 1, 1, 0, 0, 60, 0},
  };
  for (const DosDateTime& when : bad) {
    std::uint32_t seconds = 12345;
    EXPECT_FALSE(UnixTime(when, seconds)) << when.year << "-" << when.month << "-" << when.day << " "
                                          << when.hour << ":" << when.minute << ":" << when.second;
    EXPECT_EQ(seconds, 12345u);
  }
}

// ---- control lines, dates and serials ----

TEST_F(NetmailTest, StartMessageWritesIntlPointsAndMsgIdAndDatesTheHeader) {
  SetNow(2024, 2, 29, 12, 34, 56);
  MsgHeader header;
  header.OrigZone = 1;
  header.OrigNet = 123;
  header.OrigNode = 4;
  header.OrigPoint = 3;
  header.DestZone = 2;
  header.DestNet = 280;
  header.DestNode = 5;
  header.DestPoint = 7;
  MsgTextPtr body;
  StartMessage(header, body);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Joined(), kCtrlA + "INTL 2:280/5 1:123/4\r" + kCtrlA + "FMPT 3\r" + kCtrlA + "TOPT 7\r" + kCtrlA +
                                "MSGID: 1:123/4.3 65E079F0\r");
  EXPECT_EQ(header.DateTime, "29 Feb 24  12:34:56");
  EXPECT_EQ(MsgSerial, 1709210096u);
}

TEST_F(NetmailTest, IntlOnlyWhenZonesDifferOrForced) {
  struct Case {
    bool force;
    std::uint16_t dest_zone;
    bool intl;
  };
  const Case cases[] = {{true, 2, true}, {false, 2, false}, {false, 1, true}, {true, 1, true}};
  for (const Case& c : cases) {
    ForceIntl = c.force;
    MsgHeader header = DoorLikeHeader();
    header.DestZone = c.dest_zone;
    MsgTextPtr body;
    StartMessage(header, body);
    std::vector<std::string> lines = Lines(*body);
    EXPECT_EQ(lines.front().rfind(kCtrlA + "INTL ", 0) == 0, c.intl) << c.force << " " << c.dest_zone;
    EXPECT_EQ(lines.size(), c.intl ? 3u : 2u);  // no FMPT/TOPT without points; the last line is empty
  }
}

TEST_F(NetmailTest, SerialStartsAtTheTimeAndThenCountsUp) {
  SetNow(2000, 1, 1, 0, 0, 0);
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("");
  AddMsgId(header, *body);
  SetNow(2030, 6, 1, 0, 0, 0);  // later serials do not look at the clock
  AddMsgId(header, *body);
  EXPECT_EQ(body->Joined(), kCtrlA + "MSGID: 2:280/1 386D4380\r" + kCtrlA + "MSGID: 2:280/1 386D4381\r");
}

TEST_F(NetmailTest, ClockBefore1970GivesZeroSerials) {
  SetNow(1969, 12, 31, 23, 0, 0);
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("");
  AddMsgId(header, *body);
  AddMsgId(header, *body);
  EXPECT_EQ(body->Joined(), kCtrlA + "MSGID: 2:280/1 00000000\r" + kCtrlA + "MSGID: 2:280/1 00000000\r");
  EXPECT_EQ(MsgSerial, 0u);
}

TEST_F(NetmailTest, DateFieldIsNineteenCharactersWithTwoDigitYear) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::string text;
  };
  const Case cases[] = {
      {2000, 1, 1, 0, 0, 0, "01 Jan 00  00:00:00"},
      {1999, 12, 31, 23, 59, 59, "31 Dec 99  23:59:59"},
      {2026, 7, 9, 8, 5, 3, "09 Jul 26  08:05:03"},
  };
  for (const Case& c : cases) {
    SetNow(c.year, c.month, c.day, c.hour, c.minute, c.second);
    MsgHeader header = DoorLikeHeader();
    MsgTextPtr body;
    StartMessage(header, body);
    EXPECT_EQ(header.DateTime, c.text);
  }
}

// ---- tear and origin lines ----

TEST(MsgLinesTest, TearLineIsCutTo35) {
  struct Case {
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"", "---\r"},
      {"Tarvel-Software DozuVura v1.02", "--- Tarvel-Software DozuVura v1.02\r"},
      {std::string(40, 't'), "--- " + std::string(35, 't') + "\r"},
  };
  for (const Case& c : cases) {
    MsgTextPtr body = NewMsgText("");
    AddTearLine(*body, c.text);
    EXPECT_EQ(body->Joined(), c.line);
  }
}

TEST(MsgLinesTest, OriginLineIsAtMost79WithTheWholeAddress) {
  const std::string door_text = "This is the way to do it, Tarvel Software ";
  ASSERT_EQ(door_text.size(), 42u);
  struct Case {
    std::string text;
    NetAddress address;
    std::string line;
  };
  const Case cases[] = {
      {door_text, {2, 280, 1, 0}, " * Origin : " + door_text + " (2:280/1)"},
      {std::string(100, 'o'), {2, 280, 1, 0}, " * Origin : " + std::string(57, 'o') + " (2:280/1)"},
      {std::string(100, 'o'),
       {65535, 65535, 65535, 65535},
       " * Origin : " + std::string(41, 'o') + " (65535:65535/65535.65535)"},
      {"", {2, 280, 1, 5}, " * Origin :  (2:280/1.5)"},
  };
  for (const Case& c : cases) {
    MsgTextPtr body = NewMsgText("");
    AddOrigin(*body, c.text, c.address.zone, c.address.net, c.address.node, c.address.point);
    EXPECT_EQ(body->Joined(), c.line);
    EXPECT_LE(body->Joined().size(), 79u);
  }
  MsgTextPtr body = NewMsgText("");
  AddOrigin(*body, door_text, 2, 280, 1, 0);
  EXPECT_EQ(body->Joined().size(), 64u);
}

// ---- numbering ----

TEST(HighestMsgNumberTest, CountsWhollyDecimalNamesInAnyCase) {
  struct Case {
    std::vector<std::string> names;
    std::int16_t highest;
  };
  const Case cases[] = {
      {{"5.MSG", "12.MSG", "README.MSG"}, 12},
      {{"5.MSG", "12.msg", "README.MSG"}, 12},
      {{"README.MSG", "1a.msg", "+7.msg", "-3.msg", "7.txt"}, -1},
      {{"0.msg"}, 0},
      {{"1.msg", "0032767.msg", "99999.msg"}, 32767},
      {{}, -1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.names) WriteFileBytes(dir.path() / name, "x");
    EXPECT_EQ(HighestMsgNumber(dir.dir()), c.highest) << ::testing::PrintToString(c.names);
    EXPECT_EQ(HighestMsgNumber(dir.str()), c.highest) << "without a trailing separator";
  }
}

TEST(HighestMsgNumberTest, DirectoriesAreNotMessages) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "40.msg");
  WriteFileBytes(dir.path() / "7.msg", "x");
  EXPECT_EQ(HighestMsgNumber(dir.dir()), 7);
}

TEST(HighestMsgNumberTest, MissingDirectoryGivesMinusOne) {
  TempDir dir;
  EXPECT_EQ(HighestMsgNumber((dir.path() / "nowhere").string()), -1);
}

// ---- the file writers ----

std::string ExpectedFile(const MsgHeader& header, const MsgText& body) {
  std::vector<std::uint8_t> head = header.Encode();
  return std::string(head.begin(), head.end()) + body.Joined() + '\0';
}

TEST_F(NetmailTest, WriteMessageWritesHeaderBodyAndZeroAsLowerCaseName) {
  TempDir dir;
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body;
  StartMessage(header, body);
  std::string run(300, 'r');
  AppendMsgText(*body, run);
  EXPECT_EQ(WriteMessage(dir.str(), 13, header, *body), 0);
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "13.msg"));
  std::string bytes = ReadFileBytes(dir.path() / "13.msg");
  EXPECT_EQ(bytes, ExpectedFile(header, *body));
  EXPECT_NE(bytes.find(run + '\0'), std::string::npos);
  EXPECT_EQ(bytes.back(), '\0');
}

TEST_F(NetmailTest, WriteMessageReplacesAnExistingFile) {
  TempDir dir;
  WriteFileBytes(dir.path() / "4.msg", std::string(1000, 'o'));
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("short");
  EXPECT_EQ(WriteMessage(dir.dir(), 4, header, *body), 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "4.msg"), ExpectedFile(header, *body));
}

TEST_F(NetmailTest, WriteMessageIntoMissingDirectoryGivesPathNotFound) {
  TempDir dir;
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("x");
  EXPECT_EQ(WriteMessage((dir.path() / "nowhere").string(), 2, header, *body), 3);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(NetmailTest, ShortRelativeDirectoryGetsItsSeparator) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "nm");
  ScopedCwd cwd(dir.path());
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("x");
  EXPECT_EQ(WriteMessage("nm", 13, header, *body), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "nm" / "13.msg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nm13.msg"));
  EXPECT_EQ(HighestMsgNumber("nm"), 13);
}

TEST_F(NetmailTest, WriteNewMessageSkipsTakenNumbersAndNeverReplaces) {
  TempDir dir;
  WriteFileBytes(dir.path() / "2.msg", "first writer");
  WriteFileBytes(dir.path() / "3.MSG", "second writer");
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("mine");
  int number = 2;
  EXPECT_EQ(WriteNewMessage(dir.dir(), number, header, *body), 0);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(ReadFileBytes(dir.path() / "2.msg"), "first writer");
  EXPECT_EQ(ReadFileBytes(dir.path() / "3.MSG"), "second writer");
  EXPECT_EQ(ReadFileBytes(dir.path() / "4.msg"), ExpectedFile(header, *body));
}

TEST_F(NetmailTest, WriteNewMessageReportsCreateFailuresWithNothingWritten) {
  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body = NewMsgText("x");
  {
    TempDir dir;
    int number = 2;
    EXPECT_EQ(WriteNewMessage((dir.path() / "nowhere").string(), number, header, *body), 3);
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  {
    TempDir dir;
    for (int n = 2; n < 2 + kMsgClaimAttempts; ++n) WriteFileBytes(dir.path() / MsgFileName(n), "taken");
    int number = 2;
    EXPECT_EQ(WriteNewMessage(dir.dir(), number, header, *body), 80);
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / MsgFileName(2 + kMsgClaimAttempts)));
  }
}

// ---- a real tosser ----


TEST_F(NetmailTest, DoorLikeMessagePassesTheTosser) {
  SetNow(2026, 3, 14, 15, 9, 26);
  TempDir dir;

  MsgHeader header = DoorLikeHeader();
  MsgTextPtr body;
  StartMessage(header, body);
  FreeMsgText(body);
  body = NewMsgText("");
  AppendMsgText(*body, kCtrlA + "INTL 2:280/1 2:280/1\r");
  AppendMsgText(*body, kCtrlA + "PID: Gelvane-Door v1.02\r");
  AddMsgId(header, *body);
  const char* form_lines[] = {"Naam       : Piet Jansen", "Adres      : Dorpsstraat 1", "", "Betaling   : giro"};
  for (const char* line : form_lines) AppendMsgText(*body, std::string(line) + kCr);
  AppendMsgText(*body, std::string(1, kCr));
  AddTearLine(*body, "Tarvel-Software DozuVura v1.02");
  AddOrigin(*body, "This is the way to do it, Tarvel Software ", 2, 280, 1, 0);

  int number = std::max(HighestMsgNumber(dir.str()) + 1, 2);
  ASSERT_EQ(WriteNewMessage(dir.str(), number, header, *body), 0);
  const std::string msg_file = (dir.path() / MsgFileName(number)).string();
  FreeMsgText(body);

  testing_support::ExpectTosserAccepts(msg_file, {"Gelvane-Door v1.02", "Jan de Vries",
                                                 "Piet Jansen heeft zich als donateur aangemeld.", "2:280/1",
                                                 "2:280/1", "0x0181"});
}

}  // namespace

namespace {

// The serial the lines sharing a netmail directory take turns at: one above
// the last, or the clock's serial when that is higher.
TEST(MsgIdSequence, TheNextSerialIsAboveTheLastAndNeverBelowTheClock) {
  struct SequenceCase {
    const char* what;
    std::optional<std::string> stored;  // the file's content; nullopt: no file yet
    std::uint32_t clock_serial;
    std::uint32_t next;
  };
  const SequenceCase cases[] = {
      {"the first message of the directory", std::nullopt, 0x6B28A534, 0x6B28A534},
      {"lines ahead of the clock in one busy second", "6B28A539\r\n", 0x6B28A534, 0x6B28A53A},
      {"the last one long ago", "6B000000\r\n", 0x6B28A534, 0x6B28A534},
      {"a clock before 1970", "6B28A539\r\n", 0, 0x6B28A53A},
      {"a file that holds no number", "kapot", 0x6B28A534, 0x6B28A534},
      {"lower-case digits", "6b28a539", 0x6B28A534, 0x6B28A53A},
      {"the last serial there is", "FFFFFFFF\r\n", 0x6B28A534, 0x6B28A534},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "MSGID.SEQ").string();
    if (c.stored) testing_support::WriteFileBytes(path, *c.stored);
    std::uint32_t next = 0;
    ASSERT_EQ(DosNextSequenceNumber(path, c.clock_serial, next), 0);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(testing_support::ReadFileBytes(path), HexLong(c.next) + "\r\n");
  }
  testing_support::TempDir dir;
  std::uint32_t next = 0;
  EXPECT_EQ(DosNextSequenceNumber((dir.path() / "missing" / "MSGID.SEQ").string(), 1, next), 3);
}

}  // namespace
