// The drop-file converter: each package family's drop files, written from
// their published formats, turned into DORINFO1.DEF and EXITINFO.BBS and
// read back with the door's own reader; and broken drop files refused with
// the file, the line and the door's exit code.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"
#include "runtime/drop_files.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/test_support.h"
#include "tools/dropconv/call_files.h"
#include "tools/doorlaunch/door_launch.h"
#include "tools/dropconv/drop_convert.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Join;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// DOOR32.SYS: comm type, handle, baud, BBS software, record, real name,
// alias, security, minutes left, emulation, node.
std::string Door32(const std::string& type, const std::string& handle, const std::string& real_name,
                   const std::string& alias, const std::string& eol = "\r\n") {
  return Join({type, handle, "38400", "Mystic 1.12 A48", "1", real_name, alias, "100", "45", "1", "3"}, eol);
}

// DOOR.SYS in the 52-line form: every line as the published list has it.
std::vector<std::string> DoorSys52() {
  return {"COM1:",        "38400",       "8",     "2",        "38400",     "Y",        "Y",       "Y",
          "Y",            "Jan de Vries", "Utrecht", "030-1234567", "030-7654321", "SECRET", "100",   "86",
          "12/18/26",     "2700",        "45",    "GR",       "30",        "N",        "ABC",     "1",
          "01/01/27",     "17",          "Z",     "4",        "31",        "0",        "999999",  "07/14/71",
          "/sbbs/node2/", "/sbbs/data/", "Karel Dekker", "Jantje", "00:00", "Y",      "N",       "Y",
          "7",            "0",           "12/18/26", "21:07",  "21:05",     "999",      "0",       "812",
          "5230",         "Trouwe beller", "0",   "17"};
}

std::vector<std::string> FirstLines(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

// DORINFOn.DEF: BBS, sysop first and last, port, speed, networked, caller
// first and last, town, graphics, security, minutes left, FOSSIL flag.
std::string Dorinfo(const std::string& first, const std::string& last, const std::string& port,
                    const std::string& eol = "\r\n") {
  return Join({"De Verlichte Pixel BBS", "Karel", "Dekker", port, "38400 BAUD,N,8,1", "0", first, last, "Utrecht",
               "1", "100", "45", "-1"},
              eol);
}

// A QuickBBS-format EXITINFO.BBS of 903 bytes (the 2.90 layout in full).
std::string QuickBbsExitInfo(const std::string& name) {
  std::string bytes(903, '\0');
  auto text = [&](std::size_t offset, const std::string& value) {
    bytes[offset] = static_cast<char>(value.size());
    bytes.replace(offset + 1, value.size(), value);
  };
  auto word = [&](std::size_t offset, unsigned value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
  };
  word(0, 2400);
  word(2, 5000);  // call count, low word
  text(241, name);
  text(277, "Amersfoort");
  text(319, "033-7654321");
  text(332, "033-1234567");
  text(345, "20:15");
  text(351, "12-01-26");
  bytes[360] = static_cast<char>(0x08 | 0x80);  // ANSI, and the female bit the door's record has not
  bytes[361] = 0x05;
  word(373, 50);
  word(375, 12);
  word(389, 25);
  word(449, 2);
  return bytes;
}

ExitInfoRecord FullExitInfo(const std::string& name) {
  ExitInfoRecord record;
  record.SetText(exitinfo::kName, exitinfo::kNameCapacity, name);
  record.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, "Zwolle");
  record.SetText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity, "038-1234567");
  record.SetWord(exitinfo::kSecurity, 20);
  for (std::size_t i = 1305; i < ExitInfoRecord::kSize; ++i) record.bytes[i] = static_cast<std::uint8_t>(i);
  return record;
}

std::string Bytes(const ExitInfoRecord& record) { return std::string(record.bytes.begin(), record.bytes.end()); }

struct DropFile {
  std::string name;
  std::string bytes;
};

// What the door then knows, from DORINFO1.DEF and EXITINFO.BBS.
struct Expected {
  std::string user_name;
  std::string last_name;
  std::string location;
  bool local = false;
  int ansi = 0;
  int security = 0;
  int time_left = 0;
  int page_length = 24;
  std::string sysop;
  std::string record_name;
  std::string record_location;
  std::string voice_phone;
  std::string handle;
  long node = 1;
  int com_port = 0;  // COM1
};

struct Case {
  const char* what;
  std::vector<DropFile> files;
  Expected expected;
};

class DropConvert : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    fs::create_directory(drop());
  }
  fs::path drop() const { return dir_.path() / "drop"; }
  void Put(const DropFile& file) { WriteFileBytes(drop() / file.name, file.bytes); }

  // Options that name the sysop and the BBS, so that only the drop files' own
  // faults make notes.
  static dropconv::ConvertOptions Named() {
    dropconv::ConvertOptions options;
    options.sysop_name = "Karel Dekker";
    options.bbs_name = "De Verlichte Pixel BBS";
    return options;
  }

  // As vorn-run converts: judged by the clock now, unless the case gives one.
  std::variant<dropconv::Conversion, dropconv::Problem> ConvertDrop(dropconv::ConvertOptions options = {}) {
    if (!options.now_s) {
      options.now_s = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
    }
    auto sources = dropconv::ReadDropDir(drop(), options.node);
    if (auto* problem = std::get_if<dropconv::Problem>(&sources)) return *problem;
    return dropconv::Convert(std::get<std::vector<dropconv::Source>>(sources), options);
  }

  // Leaves the two files where the door looks and runs its reader on them.
  void ReadBack(const dropconv::Conversion& conversion) {
    WriteFileBytes(dir_.path() / "DORINFO1.DEF", conversion.dorinfo);
    WriteFileBytes(dir_.path() / "EXITINFO.BBS", Bytes(conversion.exitinfo));
    InitKVDoor();
    ASSERT_EQ(Run([] { GetDorinfo(); }), 0);
  }
  std::string RecordText(std::size_t offset, std::size_t capacity) {
    return CallerInfo.ExitInfo.Text(offset, capacity);
  }
  // What the door's reader took from the converted files.
  void ExpectDoorReads(const Expected& e, bool check_port) {
    EXPECT_EQ(CallerInfo.UserName.Str(), e.user_name);
    EXPECT_EQ(CallerInfo.LastName.Str(), e.last_name);
    EXPECT_EQ(CallerInfo.Location.Str(), e.location);
    EXPECT_EQ(CallerInfo.LocalMode, e.local);
    if (check_port && !e.local) {
      EXPECT_EQ(CallerInfo.ComPort, e.com_port);
    }
    EXPECT_EQ(CallerInfo.AnsiGraphics, e.ansi == 1);
    EXPECT_EQ(CallerInfo.SecurityLevel, e.security);
    EXPECT_EQ(CallerInfo.TimeLeft, e.time_left);
    EXPECT_EQ(CallerInfo.PageLength, e.page_length);
    EXPECT_EQ(CallerInfo.SysopName.Str(), e.sysop);
    EXPECT_EQ(RecordText(exitinfo::kName, exitinfo::kNameCapacity), e.record_name);
    EXPECT_EQ(RecordText(exitinfo::kLocation, exitinfo::kLocationCapacity), e.record_location);
    EXPECT_EQ(RecordText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity), e.voice_phone);
    EXPECT_EQ(RecordText(exitinfo::kHandle, exitinfo::kHandleCapacity), e.handle);
  }
};

TEST_F(DropConvert, EachFamilysDropFilesReachTheDoor) {
  const std::vector<Case> cases = {
      {"DOOR32.SYS on a telnet socket",
       {{"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")}},
       {"Jan De Vries", "de Vries", "", false, 1, 100, 45, 24, "", "Jan de Vries", "", "", "Jantje", 3}},
      {"door32.sys, local, LF line ends, the alias alone",
       {{"door32.sys", Door32("0", "0", "", "SYSOP", "\n")}},
       {"Sysop", "", "", true, 1, 100, 45, 24, "", "SYSOP", "", "", "SYSOP", 3}},
      {"DOOR.SYS, 52 lines",
       {{"DOOR.SYS", Join(DoorSys52(), "\r\n")}},
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 30, "Karel Dekker", "Jan de Vries", "Utrecht",
        "030-1234567", "Jantje", 2}},
      {"DOOR.SYS, the original 31 lines, LF, not graphics",
       {{"Door.Sys", [] {
           auto lines = FirstLines(DoorSys52(), 31);
           lines[19] = "NG";
           return Join(lines, "\n");
         }()}},
       {"Jan De Vries", "de Vries", "Utrecht", false, 0, 100, 45, 30, "", "Jan de Vries", "Utrecht", "030-1234567",
        "", 2}},
      {"DOOR.SYS cut after line 20, local, 7-bit",
       {{"DOOR.SYS", [] {
           auto lines = FirstLines(DoorSys52(), 20);
           lines[0] = "COM0:";
           lines[19] = "7E";
           return Join(lines, "\r\n");
         }()}},
       {"Jan De Vries", "de Vries", "Utrecht", true, 0, 100, 45, 24, "", "Jan de Vries", "Utrecht", "030-1234567",
        "", 2}},
      {"DORINFO1.DEF, 13 lines",
       {{"DORINFO1.DEF", Dorinfo("JAN", "DE VRIES", "COM1")}},
       {"Jan De Vries", "DE VRIES", "Utrecht", false, 1, 100, 45, 24, "Karel Dekker", "JAN DE VRIES", "Utrecht",
        "", "", 1}},
      {"dorinfo3.def, LF, COM2",
       {{"dorinfo3.def", Dorinfo("Piet", "", "COM2", "\n")}},
       {"Piet", "", "Utrecht", false, 1, 100, 45, 24, "Karel Dekker", "Piet", "Utrecht", "", "", 3, 1}},
      {"DOOR32.SYS with the DOOR.SYS written beside it: town and telephone from DOOR.SYS",
       {{"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")}, {"DOOR.SYS", Join(DoorSys52(), "\r\n")}},
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 30, "Karel Dekker", "Jan de Vries", "Utrecht",
        "030-1234567", "Jantje", 3}},
      {"DORINFO1.DEF with a QuickBBS-format EXITINFO.BBS",
       {{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}, {"EXITINFO.BBS", QuickBbsExitInfo("Jan de Vries")}},
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 25, "Karel Dekker", "Jan de Vries", "Utrecht",
        "033-1234567", "", 1}},
      {"DOOR.SYS with a 2,363-byte EXITINFO.BBS: the record as it is",
       {{"DOOR.SYS", Join(DoorSys52(), "\r\n")}, {"exitinfo.bbs", Bytes(FullExitInfo("JAN DE VRIES"))}},
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 24, "Karel Dekker", "JAN DE VRIES", "Zwolle",
        "038-1234567", "", 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const DropFile& file : c.files) Put(file);
    auto converted = ConvertDrop();
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
        << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
    const auto& conversion = std::get<dropconv::Conversion>(converted);
    EXPECT_EQ(conversion.used.size(), c.files.size());
    EXPECT_EQ(conversion.node, c.expected.node);
    ReadBack(conversion);
    ExpectDoorReads(c.expected, /*check_port=*/true);
  }
}

// The drop files as each package's published writer lays them out, with its
// own habits: line ends, the case of the names, what goes on which line.
TEST_F(DropConvert, EachPackagesDropFilesAsItsWriterLaysThemOut) {
  auto doorsys = [](std::vector<std::pair<std::size_t, std::string>> changes, const std::string& eol) {
    auto lines = DoorSys52();
    for (const auto& [line, value] : changes) lines[line - 1] = value;
    return Join(lines, eol);
  };
  struct PackageCase {
    const char* what;
    std::vector<DropFile> files;
    std::optional<long> node;
    Expected expected;
    std::vector<std::string> used;
    std::vector<std::string> missing;  // the values no file gives: "sysop", "BBS"
  };
  const std::vector<PackageCase> cases = {
      {"Synchronet, a door on standard I/O: DOOR32.SYS comm type 0, handle -1, LF, lower case",
       {{"door32.sys", Join({"0", "-1", "38400", "Synchronet BBS for Linux Version 3.19b", "12", "Jan de Vries",
                             "Jantje", "100", "45", "1", "2"},
                            "\n")}},
       std::nullopt,
       {"Jan De Vries", "de Vries", "", true, 1, 100, 45, 24, "", "Jan de Vries", "", "", "Jantje", 2},
       {"door32.sys"},
       {"sysop", "BBS"}},
      {"Synchronet, DORINFO%X.DEF for node 11, upper-cased, with its QuickBBS EXITINFO.BBS",
       {{"DORINFOB.DEF", Join({"DE VERLICHTE PIXEL BBS", "KAREL", "DEKKER", "COM1", "38400 BAUD,N,8,1", "0", "JAN",
                               "DE VRIES", "UTRECHT", "1", "100", "45"},
                              "\n")},
        {"EXITINFO.BBS", QuickBbsExitInfo("Jan de Vries")}},
       11,
       {"Jan De Vries", "DE VRIES", "UTRECHT", false, 1, 100, 45, 25, "Karel Dekker", "JAN DE VRIES", "UTRECHT",
        "033-1234567", "", 11},
       {"DORINFOB.DEF", "EXITINFO.BBS"},
       {}},
      {"Mystic on Linux: DOOR32.SYS handle 0, DOOR.SYS and a DORINFO1.DEF from the alias, LF",
       {{"door32.sys", Join({"2", "0", "38400", "Mystic 1.12 A48", "1", "Jan de Vries", "Jantje", "100", "45", "1",
                             "1"},
                            "\n")},
        {"DOOR.SYS", doorsys({{1, "COM1:"}, {4, "1"}}, "\n")},
        {"DORINFO1.DEF", Join({"De Verlichte Pixel BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0",
                               "Jantje", "", "Utrecht", "1", "100", "45", "-1"},
                              "\n")}},
       std::nullopt,
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 30, "Karel Dekker", "Jan de Vries", "Utrecht",
        "030-1234567", "Jantje", 1},
       {"door32.sys", "DOOR.SYS", "DORINFO1.DEF"},
       {}},
      // WWIV 5.9 on Linux: DOOR32.SYS comm type 0 and the seconds left (its
      // minutes times 60) on line 9; DOOR.SYS with seconds on 18, minutes on
      // 19, COM without a colon, "town, state" and the name on the data-phone line.
      {"WWIV: DOOR32.SYS with the seconds left, DOOR.SYS beside it",
       {{"DOOR32.SYS", Join({"0", "0", "38400", "WWIV 5.9.0.0", "2", "Jan de Vries", "JANTJE", "30", "540", "1", "1"},
                            "\n")},
        {"DOOR.SYS", doorsys({{1, "COM1"}, {4, "1"}, {11, "Utrecht, UT"}, {13, "Jan de Vries"}, {15, "30"},
                              {18, "540"}, {19, "9"}, {35, "Piet Sysop"}},
                             "\n")}},
       std::nullopt,
       {"Jan De Vries", "de Vries", "Utrecht, UT", true, 1, 30, 9, 30, "Piet Sysop", "Jan de Vries", "Utrecht, UT",
        "030-1234567", "JANTJE", 1},
       {"DOOR32.SYS", "DOOR.SYS"},
       {"BBS"}},
      // The files as WWIV 5.9 wrote them for a call here (lower-case names;
      // DORINFO1.DEF with the user name on line 7 alone, CR LF).
      {"WWIV: the four files of a real call, 480 seconds",
       {{"door32.sys", Join({"0", "4", "38400", "WWIV 5.9.0", "2", "Jan Jansen", "JAN JANSEN", "10", "480", "1", "1"},
                            "\n")},
        {"door.sys", doorsys({{1, "COM1"}, {4, "1"}, {10, "Jan Jansen"}, {11, "Utrecht, UT"}, {12, "030-765-4321"},
                              {13, "Jan Jansen"}, {15, "10"}, {18, "480"}, {19, "8"}, {21, "25"},
                              {35, "The New Sysop"}, {36, "JAN JANSEN"}},
                             "\n")},
        {"dorinfo1.def", Join({"My WWIV BBS", "The New Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "JAN JANSEN", "",
                               "Utrecht, UT", "1", "10", "8"},
                              "\r\n")}},
       std::nullopt,
       {"Jan Jansen", "Jansen", "Utrecht, UT", true, 1, 10, 8, 25, "The New Sysop", "Jan Jansen", "Utrecht, UT",
        "030-765-4321", "JAN JANSEN", 1},
       {"door32.sys", "door.sys", "dorinfo1.def"},
       {}},
      {"WWIV: DOOR32.SYS alone, 480 seconds are 8 minutes",
       {{"DOOR32.SYS", Join({"0", "0", "38400", "WWIV 5.9.0.0", "2", "Jan de Vries", "JANTJE", "30", "480", "1", "2"},
                            "\n")}},
       std::nullopt,
       {"Jan De Vries", "de Vries", "", true, 1, 30, 8, 24, "", "Jan de Vries", "", "", "JANTJE", 2},
       {"DOOR32.SYS"},
       {"sysop", "BBS"}},
      {"Magicka: door32.sys, dorinfo1.def and door.sys in lower case, CR LF, dates day first",
       {{"door32.sys", Door32("2", "7", "Jan de Vries", "jantje")},
        {"dorinfo1.def", Dorinfo("Jan", "de Vries", "COM1")},
        {"door.sys", doorsys({{4, "3"}, {17, "01-01-1971"}, {32, "01-01-1971"}}, "\r\n")}},
       std::nullopt,
       {"Jan De Vries", "de Vries", "Utrecht", false, 1, 100, 45, 30, "Karel Dekker", "Jan de Vries", "Utrecht",
        "030-1234567", "jantje", 3},
       {"door32.sys", "door.sys", "dorinfo1.def"},
       {}},
      // ENiGMA½: DORINFOn.DEF with the first word of the user name (and of
      // the sysop's) on both name lines, 0 for node 10.
      {"ENiGMA, DORINFO0.DEF for node 10, each name's first word twice",
       {{"DORINFO0.DEF", Join({"Probe BBS", "piet", "piet", "COM1", "57600", "0", "kees", "kees", "Rotterdam", "2",
                               "30", "546", "-1"},
                              "\r\n")}},
       10,
       {"Kees", "", "Rotterdam", false, 1, 30, 546, 24, "Piet", "kees", "Rotterdam", "", "", 10},
       {"DORINFO0.DEF"},
       {}},
      // Its DOOR32.SYS: telnet with handle -1, the board's name on line 4.
      {"ENiGMA, DOOR32.SYS",
       {{"DOOR32.SYS", Join({"2", "-1", "115200", "Probe BBS", "3", "Kees de Vries", "kees", "30", "546", "1", "1"},
                            "\r\n")}},
       std::nullopt,
       {"Kees De Vries", "de Vries", "", false, 1, 30, 546, 24, "", "Kees de Vries", "", "", "kees", 1},
       {"DOOR32.SYS"},
       {"sysop", "BBS"}},
      // Its DOOR.SYS: all but the BBS name, with a made-up telephone number
      // that does not reach the door.
      {"ENiGMA, DOOR.SYS",
       {{"DOOR.SYS", doorsys({{1, "COM1:"}, {2, "57600"}, {4, "1"}, {10, "Kees de Vries"}, {11, "Rotterdam"},
                              {12, "123-456-7890"}, {13, "123-456-7890"}, {15, "30"}, {18, "15360"}, {19, "256"},
                              {21, "24"}, {35, "piet"}, {36, "kees"}},
                             "\r\n")}},
       std::nullopt,
       {"Kees De Vries", "de Vries", "Rotterdam", false, 1, 30, 256, 24, "Piet", "Kees de Vries", "Rotterdam", "",
        "kees", 1},
       {"DOOR.SYS"},
       {"BBS"}},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const DropFile& file : c.files) Put(file);
    dropconv::ConvertOptions options;
    options.node = c.node;
    auto converted = ConvertDrop(options);
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
        << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
    const auto& conversion = std::get<dropconv::Conversion>(converted);
    EXPECT_EQ(conversion.used, c.used);
    std::vector<std::string> missing;
    for (const std::string& note : conversion.notes) {
      for (const char* value : {"sysop", "BBS"}) {
        // "door.sys names no BBS:" of one file, "door32.sys, door.sys: none
        // names a BBS:" of several.
        const std::string said = c.used.size() == 1 ? c.used.front() + " names no " + value + ":"
                                                    : ": none names a " + std::string(value) + ":";
        if (note.find(said) != std::string::npos) missing.push_back(value);
      }
    }
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(conversion.notes.size(), c.missing.size());
    EXPECT_EQ(conversion.node, c.expected.node);
    ReadBack(conversion);
    ExpectDoorReads(c.expected, /*check_port=*/false);
  }
}

TEST_F(DropConvert, TheLongDoorSysFillsTheRecordsCountersAndDates) {
  Put({"DOOR.SYS", Join(DoorSys52(), "\r\n")});
  auto converted = ConvertDrop();
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  ReadBack(std::get<dropconv::Conversion>(converted));
  const ExitInfoRecord& record = CallerInfo.ExitInfo;
  EXPECT_EQ(record.Text(exitinfo::kDataPhone, exitinfo::kPhoneCapacity), "030-7654321");
  EXPECT_EQ(record.Text(exitinfo::kLastDate, exitinfo::kDateCapacity), "12/18/26");
  EXPECT_EQ(record.Text(exitinfo::kLastTime, exitinfo::kLastTimeCapacity), "21:05");
  EXPECT_EQ(record.Text(exitinfo::kBirthDate, exitinfo::kDateCapacity), "07/14/71");
  EXPECT_EQ(record.Text(exitinfo::kSubDate, exitinfo::kDateCapacity), "01/01/27");
  EXPECT_EQ(record.Long(exitinfo::kNoCalls), 86);
  EXPECT_EQ(record.Long(exitinfo::kUploads), 4);
  EXPECT_EQ(record.Long(exitinfo::kDownloads), 31);
  EXPECT_EQ(record.Long(exitinfo::kUploadsK), 812);
  EXPECT_EQ(record.Long(exitinfo::kDownloadsK), 5230);
  EXPECT_EQ(record.Word(exitinfo::kMsgsPosted), 17);
  EXPECT_EQ(record.Word(exitinfo::kSecurity), 100);
  EXPECT_EQ(record.Word(exitinfo::kBaudRate), 38400);
  EXPECT_EQ(record.bytes[exitinfo::kAttribute] & 0x08, 0x08);  // ANSI
  EXPECT_EQ(CallerInfo.BaudText.Str(), "38400 BAUD,N,8,1");
}

TEST_F(DropConvert, TheQuickBbsRecordMovesToTheDoorsLayout) {
  Put({"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")});
  Put({"EXITINFO.BBS", QuickBbsExitInfo("Jan de Vries")});
  auto converted = ConvertDrop();
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_FALSE(conversion.kept);  // another layout: nothing goes back to the BBS
  ReadBack(conversion);
  const ExitInfoRecord& record = CallerInfo.ExitInfo;
  EXPECT_EQ(record.Text(exitinfo::kDataPhone, exitinfo::kPhoneCapacity), "033-7654321");
  EXPECT_EQ(record.Text(exitinfo::kLastTime, exitinfo::kLastTimeCapacity), "20:15");
  EXPECT_EQ(record.Text(exitinfo::kLastDate, exitinfo::kDateCapacity), "12-01-26");
  EXPECT_EQ(record.bytes[exitinfo::kAttribute], 0x08);
  EXPECT_EQ(CallerInfo.FlagsA.Str(), "X-X-----");
  EXPECT_EQ(record.Long(exitinfo::kNoCalls), 12);
  EXPECT_EQ(record.Long(exitinfo::kTotalCalls), 5000);
  EXPECT_EQ(record.Word(exitinfo::kScreenLength), 25);
  EXPECT_EQ(record.Word(exitinfo::kNumberPages), 2);
  // DORINFO1.DEF is preferred for what both have.
  EXPECT_EQ(record.Word(exitinfo::kSecurity), 100);
  EXPECT_EQ(record.Text(exitinfo::kLocation, exitinfo::kLocationCapacity), "Utrecht");
}

TEST_F(DropConvert, TheFullRecordGoesOnByteForByte) {
  const ExitInfoRecord original = FullExitInfo("Jan de Vries");
  Put({"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")});
  Put({"ExitInfo.Bbs", Bytes(original)});
  auto converted = ConvertDrop();
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  ASSERT_TRUE(conversion.kept);
  EXPECT_EQ(*conversion.kept, "ExitInfo.Bbs");
  EXPECT_EQ(Bytes(conversion.exitinfo), Bytes(original));
}

TEST_F(DropConvert, AFileLeftFromAnEarlierCallerIsNotUsed) {
  Put({"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")});
  Put({"DORINFO1.DEF", Dorinfo("Piet", "Jansen", "COM1")});
  Put({"EXITINFO.BBS", Bytes(FullExitInfo("Piet Jansen"))});
  // Piet's two written a moment before Jan's, as by the BBS's run just before.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(drop() / "DORINFO1.DEF", now - std::chrono::seconds(3));
  fs::last_write_time(drop() / "EXITINFO.BBS", now - std::chrono::seconds(3));
  fs::last_write_time(drop() / "DOOR32.SYS", now);
  dropconv::ConvertOptions options;
  options.sysop_name = "Karel Dekker";
  options.bbs_name = "Pixel BBS";
  auto converted = ConvertDrop(options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_EQ(conversion.used, std::vector<std::string>{"DOOR32.SYS"});
  ASSERT_EQ(conversion.set_aside.size(), 2u);
  EXPECT_NE(conversion.set_aside[0].find("DORINFO1.DEF names another caller"), std::string::npos);
  EXPECT_FALSE(conversion.kept);
  ReadBack(conversion);
  EXPECT_EQ(CallerInfo.Location.Str(), "");
  EXPECT_EQ(CallerInfo.ExitInfo.Text(exitinfo::kName, exitinfo::kNameCapacity), "Jan de Vries");
}

// Each kind of drop file for one caller, with the town where the kind has one.
std::vector<DropFile> EveryKindOfDropFile(const std::string& town) {
  auto doorsys = DoorSys52();
  doorsys[10] = town;
  ExitInfoRecord full = FullExitInfo("Jan de Vries");
  full.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, town);
  std::string quick = QuickBbsExitInfo("Jan de Vries");
  quick.replace(277, 26, std::string(26, '\0'));
  quick[277] = static_cast<char>(town.size());
  quick.replace(278, town.size(), town);
  return {{"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")},
          {"DOOR.SYS", Join(doorsys, "\r\n")},
          {"DORINFO1.DEF", Join({"De Verlichte Pixel BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0", "Jan",
                                 "de Vries", town, "1", "100", "45"},
                                "\r\n")},
          {"EXITINFO.BBS", Bytes(full)},
          {"EXITINFO.BBS", quick}};
}

TEST_F(DropConvert, OnlyTheDropFilesOfThisCallCount) {
  // The same caller in both, so only the age tells the old file apart.
  const std::vector<DropFile> fresh = EveryKindOfDropFile("Utrecht");
  const std::vector<DropFile> old = EveryKindOfDropFile("Oudewater");
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    for (std::size_t o = 0; o < old.size(); ++o) {
      if (fresh[f].name == old[o].name) continue;
      SCOPED_TRACE(fresh[f].name + " (" + std::to_string(f) + ") fresh beside " + old[o].name + " (" +
                   std::to_string(o) + ") two hours old");
      fs::remove_all(drop());
      fs::create_directory(drop());
      Put(old[o]);
      // Two and a half hours: well clear of the two-hour step of the age text,
      // whatever the file system's coarse clock makes of the fresh file's time.
      fs::last_write_time(drop() / old[o].name,
                          fs::file_time_type::clock::now() - std::chrono::minutes(150));
      Put(fresh[f]);
      auto converted = ConvertDrop(Named());
      if (fresh[f].name == "EXITINFO.BBS") {
        // A record alone does not say who calls, and the user file is old.
        ASSERT_TRUE(std::holds_alternative<dropconv::Problem>(converted));
        const auto& problem = std::get<dropconv::Problem>(converted);
        EXPECT_EQ(problem.exit_code, 4);
        EXPECT_EQ(problem.file, old[o].name);
        EXPECT_NE(problem.what.find("written 2 hours before vorn-run started"), std::string::npos) << problem.what;
        continue;
      }
      ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
          << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
      const auto& conversion = std::get<dropconv::Conversion>(converted);
      EXPECT_EQ(conversion.used, std::vector<std::string>{fresh[f].name});
      EXPECT_TRUE(conversion.notes.empty());
      ASSERT_EQ(conversion.set_aside.size(), 1u);
      EXPECT_EQ(conversion.set_aside[0], old[o].name + " was written 2 hours before " + fresh[f].name +
                                             "; it is left from an earlier call and not used");
      // Nothing of the old file, not even a field the fresh one lacks.
      EXPECT_EQ(conversion.dorinfo.find("Oudewater"), std::string::npos) << conversion.dorinfo;
      EXPECT_EQ(Bytes(conversion.exitinfo).find("Oudewater"), std::string::npos);
      EXPECT_FALSE(conversion.kept);
      ReadBack(conversion);
      EXPECT_EQ(CallerInfo.Location.Str(), fresh[f].name == "DOOR32.SYS" ? "" : "Utrecht");
    }
  }
}

TEST_F(DropConvert, AnOldDropFileOfAnotherCallerThatRanksFirstDoesNotDecide) {
  // A package that writes only the file its door entry names, beside the
  // DOOR32.SYS of an earlier call by someone else.
  Put({"DOOR32.SYS", Door32("2", "7", "Piet Jansen", "Pietje")});
  fs::last_write_time(drop() / "DOOR32.SYS", fs::file_time_type::clock::now() - std::chrono::hours(2));
  Put({"DOOR.SYS", Join(DoorSys52(), "\r\n")});
  auto converted = ConvertDrop(Named());
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_EQ(conversion.used, std::vector<std::string>{"DOOR.SYS"});
  EXPECT_FALSE(conversion.comm_type);
  ReadBack(conversion);
  EXPECT_EQ(CallerInfo.UserName.Str(), "Jan De Vries");
  EXPECT_EQ(CallerInfo.ExitInfo.Text(exitinfo::kHandle, exitinfo::kHandleCapacity), "Jantje");
}

TEST_F(DropConvert, DropFilesWrittenWithinSecondsBelongToOneCall) {
  const std::vector<DropFile> files = EveryKindOfDropFile("Utrecht");
  Put(files[0]);
  Put(files[1]);
  Put(files[3]);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(drop() / "DOOR32.SYS", now);
  fs::last_write_time(drop() / "DOOR.SYS", now - std::chrono::seconds(dropconv::kCallFilesSpread_s));
  fs::last_write_time(drop() / "EXITINFO.BBS", now - std::chrono::seconds(2));
  auto converted = ConvertDrop(Named());
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_EQ(conversion.used, (std::vector<std::string>{"DOOR32.SYS", "DOOR.SYS", "EXITINFO.BBS"}));
  EXPECT_TRUE(conversion.notes.empty());
  EXPECT_TRUE(conversion.set_aside.empty());
}

// Two callers of one node, each with the drop files one kind of door entry
// writes: which files are this call's is decided by their times and the
// caller they name, before any field is taken.
struct Caller {
  std::string name, first, last, alias, town;
};
const Caller kJan{"Jan de Vries", "Jan", "de Vries", "Jantje", "Utrecht"};
const Caller kPiet{"Piet Jansen", "Piet", "Jansen", "Pietje", "Oudewater"};

enum class Written { kDoor32, kDoorSys, kDorinfo, kExitInfo };

DropFile FileOf(Written kind, const Caller& caller) {
  switch (kind) {
    case Written::kDoor32: return {"DOOR32.SYS", Door32("2", "7", caller.name, caller.alias)};
    case Written::kDoorSys: {
      std::vector<std::string> lines = DoorSys52();
      lines[9] = caller.name;
      lines[10] = caller.town;
      lines[35] = caller.alias;
      return {"DOOR.SYS", Join(lines, "\r\n")};
    }
    case Written::kDorinfo:
      return {"DORINFO1.DEF", Join({"De Verlichte Pixel BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0",
                                    caller.first, caller.last, caller.town, "1", "100", "45"},
                                   "\r\n")};
    case Written::kExitInfo: {
      ExitInfoRecord record = FullExitInfo(caller.name);
      record.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, caller.town);
      return {"EXITINFO.BBS", Bytes(record)};
    }
  }
  return {};
}

TEST_F(DropConvert, OnlyThisCallsFilesDecideWhoCalls) {
  constexpr std::int64_t kMinute = 60;
  constexpr std::int64_t kHour = 3600;
  constexpr std::int64_t kDay = 86400;
  struct Placed {
    Written kind;
    const Caller* caller;
    std::int64_t age_s;  // before vorn-run starts; below 0: dated ahead of the clock
  };
  struct AgeCase {
    const char* what;
    std::vector<Placed> files;
    bool any_age;
    const Caller* handed;                 // the caller the door gets; nullptr: refused with 4
    std::vector<std::string> used;
    std::vector<std::string> set_aside;   // the start of each note, in order
    std::string said;                     // in the refusal, or in a note when the call goes on
  };
  const std::vector<AgeCase> cases = {
      {"one node, two door entries: 18 seconds after a DOOR32.SYS caller, a DOOR.SYS caller",
       {{Written::kDoor32, &kPiet, 18}, {Written::kDoorSys, &kJan, 0}}, false, &kJan, {"DOOR.SYS"},
       {"DOOR32.SYS was written 18 seconds before DOOR.SYS; it is left from an earlier call and not used"}, ""},
      {"the same two, the other way round",
       {{Written::kDoorSys, &kPiet, 18}, {Written::kDoor32, &kJan, 0}}, false, &kJan, {"DOOR32.SYS"},
       {"DOOR.SYS was written 18 seconds before DOOR32.SYS"}, ""},
      {"another caller's file of the preferred kind seconds older",
       {{Written::kDoor32, &kPiet, 3}, {Written::kDorinfo, &kJan, 0}}, false, &kJan, {"DORINFO1.DEF"},
       {"DOOR32.SYS names another caller (Piet Jansen) than DORINFO1.DEF (Jan de Vries) and was written 3 seconds "
        "before DORINFO1.DEF; it is left from another call and not used"},
       ""},
      {"another caller's record seconds newer than the user file",
       {{Written::kDoorSys, &kJan, 2}, {Written::kExitInfo, &kPiet, 0}}, false, &kJan, {"DOOR.SYS"},
       {"EXITINFO.BBS names another caller (Piet Jansen) than DOOR.SYS (Jan de Vries) and was written 2 seconds "
        "after DOOR.SYS"},
       ""},
      {"one caller's files of one launch",
       {{Written::kDoor32, &kJan, 2}, {Written::kDoorSys, &kJan, 0}, {Written::kExitInfo, &kJan, 1}}, false, &kJan,
       {"DOOR32.SYS", "DOOR.SYS", "EXITINFO.BBS"}, {}, ""},
      {"one caller's file of an earlier call",
       {{Written::kDoor32, &kJan, 2 * kHour}, {Written::kDorinfo, &kJan, 0}}, false, &kJan, {"DORINFO1.DEF"},
       {"DOOR32.SYS was written 2 hours before DORINFO1.DEF"}, ""},
      {"three files: another caller's older, this caller's, another caller's record",
       {{Written::kDoor32, &kPiet, 40}, {Written::kDoorSys, &kJan, 1}, {Written::kExitInfo, &kPiet, 0}}, false,
       &kJan, {"DOOR.SYS"},
       {"DOOR32.SYS was written 39 seconds before DOOR.SYS", "EXITINFO.BBS names another caller"}, ""},
      {"a file dated hours ahead beside this call's",
       {{Written::kDoor32, &kPiet, -3 * kHour}, {Written::kDoorSys, &kJan, 0}}, false, &kJan, {"DOOR.SYS"},
       {"DOOR32.SYS is dated 3 hours ahead of the clock, so it tells nothing of this call; it is not used"}, ""},
      {"files less than a minute ahead: a clock a little behind",
       {{Written::kDoorSys, &kJan, -30}, {Written::kExitInfo, &kJan, -29}}, false, &kJan,
       {"DOOR.SYS", "EXITINFO.BBS"}, {}, ""},
      {"the only user file dated ahead, a fresh record",
       {{Written::kDoorSys, &kJan, -2 * kHour}, {Written::kExitInfo, &kJan, 0}}, false, nullptr, {},
       {},
       "no BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT written for this call (DOOR.SYS is dated 2 hours ahead of the "
       "clock"},
      {"a lone DOOR32.SYS of three days ago", {{Written::kDoor32, &kJan, 3 * kDay}}, false, nullptr, {}, {},
       "DOOR32.SYS: the newest drop file that names a caller was written 3 days before vorn-run started, so it is "
       "not this call's"},
      {"the same with --any-age", {{Written::kDoor32, &kJan, 3 * kDay}}, true, &kJan, {"DOOR32.SYS"}, {},
       "DOOR32.SYS was written 3 days before vorn-run started; taken as this call's (--any-age)"},
      {"nine minutes old", {{Written::kDorinfo, &kJan, 9 * kMinute}}, false, &kJan, {"DORINFO1.DEF"}, {}, ""},
      {"eleven minutes old", {{Written::kDorinfo, &kJan, 11 * kMinute}}, false, nullptr, {}, {},
       "written 11 minutes before vorn-run started"},
      {"an old user file beside another caller's fresh record",
       {{Written::kDoorSys, &kJan, 20 * kMinute}, {Written::kExitInfo, &kPiet, 0}}, false, nullptr, {}, {},
       "DOOR.SYS: the newest drop file that names a caller was written 20 minutes before"},
      {"two callers' user files of one second",
       {{Written::kDoor32, &kPiet, 0}, {Written::kDoorSys, &kJan, 0}}, false, nullptr, {}, {},
       "DOOR32.SYS and DOOR.SYS were written in the same second and name different callers (Piet Jansen, Jan de "
       "Vries): which is this call's cannot be told"},
  };
  // Whole seconds, so that every age is exact whatever the file system keeps.
  const auto now = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
  const std::int64_t now_s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(now).time_since_epoch())
          .count();
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const Placed& placed : c.files) {
      const DropFile file = FileOf(placed.kind, *placed.caller);
      Put(file);
      fs::last_write_time(drop() / file.name, now - std::chrono::seconds(placed.age_s));
    }
    dropconv::ConvertOptions options = Named();
    options.now_s = now_s;
    options.any_age = c.any_age;
    auto converted = ConvertDrop(options);
    if (!c.handed) {
      ASSERT_TRUE(std::holds_alternative<dropconv::Problem>(converted));
      const auto& problem = std::get<dropconv::Problem>(converted);
      EXPECT_EQ(problem.exit_code, 4);
      EXPECT_NE(dropconv::ProblemText(problem).find(c.said), std::string::npos) << dropconv::ProblemText(problem);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
        << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
    const auto& conversion = std::get<dropconv::Conversion>(converted);
    EXPECT_EQ(conversion.used, c.used);
    ASSERT_EQ(conversion.set_aside.size(), c.set_aside.size()) << Join(conversion.set_aside, "\n");
    for (std::size_t i = 0; i < c.set_aside.size(); ++i) {
      EXPECT_EQ(conversion.set_aside[i].rfind(c.set_aside[i], 0), 0u) << conversion.set_aside[i];
    }
    if (!c.said.empty()) {
      EXPECT_NE(std::find(conversion.notes.begin(), conversion.notes.end(), c.said), conversion.notes.end())
          << Join(conversion.notes, "\n");
    }
    // Not a field of the other caller, in either file the door reads.
    const Caller& other = c.handed == &kJan ? kPiet : kJan;
    for (const std::string& trace : {other.first, other.town, other.alias}) {
      EXPECT_EQ(conversion.dorinfo.find(trace), std::string::npos) << trace;
      EXPECT_EQ(Bytes(conversion.exitinfo).find(trace), std::string::npos) << trace;
    }
    ReadBack(conversion);
    EXPECT_EQ(CallerInfo.UserName.Str(), ProperCase(c.handed->name));
    EXPECT_EQ(CallerInfo.ExitInfo.Text(exitinfo::kName, exitinfo::kNameCapacity), c.handed->name);
  }
}

TEST_F(DropConvert, ControlBytesInARecordsTextsBecomeSpacesAndShiftNoLine) {
  struct TextCase {
    const char* what;
    std::string text;
    std::string read;  // as the door then holds it
  };
  const std::vector<TextCase> texts = {
      {"CR LF and numbers", "Utrecht\r\n0\r\n9999\r\n999", "Utrecht  0  9999  999"},
      {"a NUL", std::string("Utr\0echt", 8), "Utr echt"},
      {"01h and a lone LF", "\x01Utrecht\n", "Utrecht"},
      {"FFh, a letter of code page 437", "Utrecht\xFF", "Utrecht\xFF"},
  };
  for (const TextCase& c : texts) {
    for (bool quick : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (quick ? " in a QuickBBS record" : " in a 2,363-byte record"));
      fs::remove_all(drop());
      fs::create_directory(drop());
      Put({"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")});
      if (quick) {
        std::string record = QuickBbsExitInfo("Jan de Vries");
        for (std::size_t offset : {277u, 319u, 332u}) {  // the town and both telephones
          const std::string text = c.text.substr(0, offset == 277 ? 25 : 12);
          record[offset] = static_cast<char>(text.size());
          record.replace(offset + 1, text.size(), text);
        }
        Put({"EXITINFO.BBS", record});
      } else {
        ExitInfoRecord record = FullExitInfo("Jan de Vries");
        record.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, c.text);
        record.SetText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity, c.text);
        record.SetText(exitinfo::kDataPhone, exitinfo::kPhoneCapacity, c.text);
        Put({"EXITINFO.BBS", Bytes(record)});
      }
      auto converted = ConvertDrop();
      ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
      const auto& conversion = std::get<dropconv::Conversion>(converted);
      ReadBack(conversion);
      if (quick) {
        // The record the door gets is made from the fields: cleaned too.
        EXPECT_EQ(RecordText(exitinfo::kLocation, exitinfo::kLocationCapacity), c.read);
      }
      EXPECT_EQ(CallerInfo.Location.Str(), c.read);
      EXPECT_TRUE(CallerInfo.AnsiGraphics);
      EXPECT_EQ(CallerInfo.SecurityLevel, 100);
      EXPECT_EQ(CallerInfo.TimeLeft, 45);
    }
  }
}

// --sysop and --bbs-name fill what DOOR32.SYS has no room for, and win over
// a file that has them; without them the missing ones are named.
TEST_F(DropConvert, TheSysopAndTheBbsNameFromTheOptionsWin) {
  struct Row {
    const char* what;
    std::vector<DropFile> files;
    std::optional<std::string> sysop_option;
    std::optional<std::string> bbs_option;
    std::string sysop;
    std::string bbs;  // as the door reads it: upper case
    std::size_t notes;
  };
  const std::vector<Row> rows = {
      {"DOOR32.SYS and both options", {{"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")}}, "Karel Dekker",
       "De Verlichte Pixel", "Karel Dekker", "DE VERLICHTE PIXEL", 0},
      {"DOOR32.SYS alone", {{"DOOR32.SYS", Door32("2", "7", "Jan de Vries", "Jantje")}}, std::nullopt, std::nullopt,
       "", "", 2},
      {"DORINFO1.DEF and the options", {{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}}, "Piet Sysop",
       "Ander BBS", "Piet Sysop", "ANDER BBS", 0},
      {"DORINFO1.DEF alone", {{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}}, std::nullopt, std::nullopt,
       "Karel Dekker", "DE VERLICHTE PIXEL BBS", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const DropFile& file : row.files) Put(file);
    dropconv::ConvertOptions options;
    options.sysop_name = row.sysop_option;
    options.bbs_name = row.bbs_option;
    auto converted = ConvertDrop(options);
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
    const auto& conversion = std::get<dropconv::Conversion>(converted);
    EXPECT_EQ(conversion.notes.size(), row.notes);
    ReadBack(conversion);
    EXPECT_EQ(CallerInfo.SysopName.Str(), row.sysop);
    EXPECT_EQ(CallerInfo.BbsName.Str(), row.bbs);
  }
}

// The one DORINFOn.DEF there is taken for the node asked for, and said when
// it is named for another one.
TEST_F(DropConvert, ALoneDorinfoForAnotherNodeIsSaid) {
  // DORINFO1.DEF, written on every node by many packages, and a DORINFOn.DEF
  // beside a preferred DOOR.SYS are not worth a word.
  for (const std::vector<DropFile>& files :
       {std::vector<DropFile>{{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}},
        std::vector<DropFile>{{"DORINFO3.DEF", Dorinfo("Jan", "de Vries", "COM1")},
                              {"DOOR.SYS", Join(DoorSys52(), "\r\n")}}}) {
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const DropFile& file : files) Put(file);
    dropconv::ConvertOptions options = Named();
    options.node = 2;
    auto converted = ConvertDrop(options);
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
    EXPECT_TRUE(std::get<dropconv::Conversion>(converted).notes.empty()) << files[0].name;
  }
  fs::remove_all(drop());
  fs::create_directory(drop());
  Put({"DORINFO3.DEF", Dorinfo("Jan", "de Vries", "COM1")});
  for (long node : {2L, 3L}) {
    SCOPED_TRACE(node);
    dropconv::ConvertOptions options;
    options.node = node;
    auto converted = ConvertDrop(options);
    ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
    const auto& conversion = std::get<dropconv::Conversion>(converted);
    EXPECT_EQ(conversion.node, node);
    const bool said = std::any_of(conversion.notes.begin(), conversion.notes.end(), [](const std::string& note) {
      return note.find("DORINFO3.DEF is for another node than 2") != std::string::npos;
    });
    EXPECT_EQ(said, node == 2);
  }
}

TEST_F(DropConvert, OfSeveralDorinfoFilesTheNodesIsTaken) {
  Put({"DORINFO2.DEF", Dorinfo("Piet", "Jansen", "COM1")});
  Put({"DORINFOA.DEF", Dorinfo("Jan", "de Vries", "COM1")});
  dropconv::ConvertOptions options;
  options.node = 10;  // A in hex
  auto converted = ConvertDrop(options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  EXPECT_EQ(std::get<dropconv::Conversion>(converted).used, std::vector<std::string>{"DORINFOA.DEF"});
  EXPECT_EQ(std::get<dropconv::Conversion>(converted).node, 10);
}

TEST_F(DropConvert, AFossilOptionMakesTheCallRemote) {
  Put({"DOOR.SYS", [] {
         auto lines = DoorSys52();
         lines[0] = "COM0:";
         return Join(lines, "\r\n");
       }()});
  dropconv::ConvertOptions options;
  options.remote = true;
  auto converted = ConvertDrop(options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  ReadBack(std::get<dropconv::Conversion>(converted));
  EXPECT_FALSE(CallerInfo.LocalMode);
  EXPECT_EQ(CallerInfo.ComPort, 0);
}

struct Broken {
  const char* what;
  std::vector<DropFile> files;
  std::string file;
  int line;
  int exit_code;
  std::string says;
};

TEST_F(DropConvert, BrokenDropFilesAreRefusedWithTheFileAndTheLine) {
  auto door32_with = [](std::size_t line, const std::string& value) {
    std::vector<std::string> lines = {"2", "7", "38400", "BBS", "1", "Jan de Vries", "Jantje", "100", "45", "1", "3"};
    lines[line - 1] = value;
    return Join(lines, "\r\n");
  };
  auto doorsys_with = [](std::size_t line, const std::string& value) {
    auto lines = DoorSys52();
    lines[line - 1] = value;
    return Join(lines, "\r\n");
  };
  std::string quickbbs_bad_name = QuickBbsExitInfo("Jan de Vries");
  quickbbs_bad_name[241] = static_cast<char>(200);
  const std::vector<Broken> cases = {
      {"an empty DOOR.SYS", {{"DOOR.SYS", ""}}, "DOOR.SYS", 0, 4, "empty"},
      {"a DOOR.SYS of blank lines", {{"DOOR.SYS", "\r\n\r\n \r\n"}}, "DOOR.SYS", 0, 4, "empty"},
      {"DOOR32.SYS without its last lines",
       {{"DOOR32.SYS", Join({"2", "7", "38400", "BBS", "1", "Jan de Vries", "Jantje", "100", "45"}, "\n")}},
       "DOOR32.SYS", 11, 4, "is missing"},
      {"DOOR32.SYS minutes left not a number", {{"DOOR32.SYS", door32_with(9, "45 min")}}, "DOOR32.SYS", 9, 4,
       "the time left \"45 min\" is not a number"},
      {"DOOR32.SYS comm type 3", {{"DOOR32.SYS", door32_with(1, "3")}}, "DOOR32.SYS", 1, 4, "not between 0 and 2"},
      {"DOOR32.SYS negative security", {{"DOOR32.SYS", door32_with(8, "-5")}}, "DOOR32.SYS", 8, 4,
       "security level -5"},
      {"DOOR32.SYS without a name",
       {{"DOOR32.SYS", Join({"2", "7", "38400", "BBS", "1", "", "", "100", "45", "1", "3"}, "\r\n")}}, "DOOR32.SYS",
       6, 4, "name is empty"},
      {"DOOR.SYS of 15 lines", {{"DOOR.SYS", Join(FirstLines(DoorSys52(), 15), "\r\n")}}, "DOOR.SYS", 20, 4,
       "the graphics mode"},
      {"DOOR.SYS port LPT1", {{"DOOR.SYS", doorsys_with(1, "LPT1")}}, "DOOR.SYS", 1, 4, "not COM and a number"},
      {"DOOR.SYS graphics XX", {{"DOOR.SYS", doorsys_with(20, "XX")}}, "DOOR.SYS", 20, 4, "none of GR, NG and 7E"},
      {"DOOR.SYS without a name", {{"DOOR.SYS", doorsys_with(10, "")}}, "DOOR.SYS", 10, 4, "name is empty"},
      {"DOOR.SYS page length 24x", {{"DOOR.SYS", doorsys_with(21, "24x")}}, "DOOR.SYS", 21, 4, "page length"},
      {"DORINFO1.DEF with a NUL byte",
       {{"DORINFO1.DEF", Dorinfo("Jan", std::string("de\0Vries", 8), "COM1")}}, "DORINFO1.DEF", 8, 4, "0x00"},
      {"DORINFO1.DEF with a lone carriage return",
       {{"DORINFO1.DEF", "De Pixel\rKarel\r\n"}}, "DORINFO1.DEF", 1, 4, "0x0D"},
      {"DORINFO1.DEF security 100x",
       {{"DORINFO1.DEF", Join({"BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0", "Jan", "de Vries",
                               "Utrecht", "1", "100x", "45"},
                              "\r\n")}},
       "DORINFO1.DEF", 11, 4, "\"100x\" is not a number"},
      {"DORINFO1.DEF of 11 lines",
       {{"DORINFO1.DEF", Join({"BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0", "Jan", "de Vries",
                               "Utrecht", "1", "100"},
                              "\r\n")}},
       "DORINFO1.DEF", 12, 4, "the file has 11 lines"},
      {"an EXITINFO.BBS of 100 bytes",
       {{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}, {"EXITINFO.BBS", std::string(100, 'x')}},
       "EXITINFO.BBS", 0, 5, "has 100 bytes"},
      {"a QuickBBS record with a name longer than its field",
       {{"DORINFO1.DEF", Dorinfo("Jan", "de Vries", "COM1")}, {"EXITINFO.BBS", quickbbs_bad_name}}, "EXITINFO.BBS",
       0, 5, "at byte 241 the name is 200 characters long"},
      {"an EXITINFO.BBS alone", {{"EXITINFO.BBS", Bytes(FullExitInfo("Jan de Vries"))}}, "", 0, 4,
       "no BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT"},
      {"nothing at all", {}, "", 0, 4, "no BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT"},
      {"two DORINFOn.DEF, neither for node 1",
       {{"DORINFO2.DEF", Dorinfo("Jan", "de Vries", "COM1")}, {"DORINFO3.DEF", Dorinfo("Piet", "", "COM1")}},
       "DORINFO2.DEF, DORINFO3.DEF", 0, 4, "none for node 1"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drop());
    fs::create_directory(drop());
    for (const DropFile& file : c.files) Put(file);
    auto converted = ConvertDrop();
    ASSERT_TRUE(std::holds_alternative<dropconv::Problem>(converted));
    const auto& problem = std::get<dropconv::Problem>(converted);
    EXPECT_EQ(problem.file, c.file);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.exit_code, c.exit_code);
    EXPECT_NE(problem.what.find(c.says), std::string::npos) << dropconv::ProblemText(problem);
  }
}

TEST_F(DropConvert, DoorSysNumbersTheDoorOnlyShowsMayBeMissing) {
  auto lines = DoorSys52();
  lines[27] = "n/a";  // uploads
  Put({"DOOR.SYS", Join(lines, "\r\n")});
  auto converted = ConvertDrop();
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted));
  EXPECT_EQ(std::get<dropconv::Conversion>(converted).exitinfo.Long(exitinfo::kUploads), 0);
}

// The FOSSIL setting the door gets.
TEST(DoorLaunch, TheFossilComesFromTheOptionOrTheDropFile) {
  int pair[2] = {-1, -1};
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(pipe(pipe_ends), 0);
  auto conversion = [](bool local, std::optional<int> type, long handle, std::string bbs_id = "Mystic 1.12") {
    dropconv::Conversion c;
    c.local = local;
    c.comm_type = type;
    c.comm_handle = handle;
    c.comm_file = "DOOR32.SYS";
    c.bbs_id = bbs_id;
    return c;
  };
  auto options = [](std::optional<std::string> fossil, bool utf8) {
    doorlaunch::Options o;
    o.fossil = fossil;
    o.utf8 = utf8;
    return o;
  };
  const std::string socket_fd = std::to_string(pair[0]);
  const std::string pipe_fd = std::to_string(pipe_ends[0]);
  struct Row {
    const char* what;
    dropconv::Conversion conversion;
    doorlaunch::Options options;
    const char* inherited;
    std::optional<std::string> fossil;
  };
  const std::vector<Row> rows = {
      {"local call", conversion(true, 0, 0), options(std::nullopt, false), "stdio", std::nullopt},
      {"telnet on a socket", conversion(false, 2, pair[0]), options(std::nullopt, false), nullptr,
       "fd:" + socket_fd + ",telnet"},
      {"Synchronet's passthru socket carries raw bytes: no telnet",
       conversion(false, 2, pair[0], "Synchronet BBS for Linux Version 3.22"), options(std::nullopt, false), nullptr,
       "fd:" + socket_fd},
      {"telnet type on a pipe: no telnet", conversion(false, 2, pipe_ends[0]), options(std::nullopt, false), nullptr,
       "fd:" + pipe_fd},
      {"serial", conversion(false, 1, pipe_ends[0]), options(std::nullopt, true), nullptr, "fd:" + pipe_fd + ",utf8"},
      {"--fossil wins", conversion(false, 2, pair[0]), options("stdio", true), nullptr, "stdio,utf8"},
      {"--fossil with utf8 already", conversion(true, 0, 0), options("fd:3,utf8,telnet", true), nullptr,
       "fd:3,utf8,telnet"},
      {"DOOR.SYS remote, the BBS's FOSSIL", conversion(false, std::nullopt, -1), options(std::nullopt, false),
       "/dev/ttyS1", "/dev/ttyS1"},
      {"DOOR.SYS remote, nothing set", conversion(false, std::nullopt, -1), options(std::nullopt, true), "",
       "stdio,utf8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    doorlaunch::FossilChoice choice = doorlaunch::ChooseFossil(row.conversion, row.options, row.inherited);
    EXPECT_FALSE(choice.problem);
    EXPECT_EQ(choice.value, row.fossil);
  }
  // A handle that is not open here: the BBS did not hand the line over.
  close(pipe_ends[1]);
  const int closed = pipe_ends[1];
  doorlaunch::FossilChoice choice =
      doorlaunch::ChooseFossil(conversion(false, 2, closed), options(std::nullopt, false), nullptr);
  ASSERT_TRUE(choice.problem);
  EXPECT_EQ(choice.problem->file, "DOOR32.SYS");
  EXPECT_EQ(choice.problem->line, 2);
  EXPECT_EQ(choice.problem->exit_code, 4);
  choice = doorlaunch::ChooseFossil(conversion(false, 2, -1), options(std::nullopt, false), nullptr);
  EXPECT_TRUE(choice.problem);
  for (int fd : {pair[0], pair[1], pipe_ends[0]}) close(fd);
}

TEST(DoorLaunch, CommandLine) {
  auto parsed = doorlaunch::ParseOptions({"--fossil", "fd:3,telnet", "--node=2", "--utf8", "--dir", "/srv/door",
                                          "/srv/bbs/node2", "/debug"});
  ASSERT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.options.fossil, "fd:3,telnet");
  EXPECT_EQ(parsed.options.node, 2);
  EXPECT_TRUE(parsed.options.utf8);
  EXPECT_EQ(parsed.options.door_dir, "/srv/door");
  EXPECT_EQ(parsed.options.drop_dir, "/srv/bbs/node2");
  EXPECT_EQ(parsed.options.door_args, std::vector<std::string>{"/debug"});
  EXPECT_EQ(doorlaunch::WorkRoot(parsed.options, std::string("/srv/door/")), "/srv/door/work");

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {}, {"--node", "two", "drop"}, {"--node", "-1", "drop"}, {"--bogus", "drop"}, {"--fossil"}, {"-h"},
           {"-x", "drop"}, {"--sysop", " ", "drop"}, {"--bbs-name=", "drop"}}) {
    EXPECT_NE(doorlaunch::ParseOptions(wrong).problem, "");
  }
  // --check needs no drop directory, and takes one.
  for (const auto& [args, drop_dir] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--check"}, ""}, {{"--check", "--dir", "/srv/door"}, ""}, {{"--check", "/srv/bbs/node2"}, "/srv/bbs/node2"}}) {
    const auto checked = doorlaunch::ParseOptions(args);
    EXPECT_EQ(checked.problem, "");
    EXPECT_TRUE(checked.options.check);
    EXPECT_EQ(checked.options.drop_dir, drop_dir);
  }
  parsed = doorlaunch::ParseOptions({"--sysop", "Karel Dekker", "--bbs-name=De Verlichte Pixel", "drop"});
  ASSERT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.options.sysop_name, "Karel Dekker");
  EXPECT_EQ(parsed.options.bbs_name, "De Verlichte Pixel");
  doorlaunch::Options none;
  // The work directories lie in the door directory however it was found;
  // --work alone moves them.
  EXPECT_EQ(doorlaunch::WorkRoot(none, std::string("/var/lib/vorn/")), "/var/lib/vorn/work");
  EXPECT_EQ(doorlaunch::WorkRoot(none, std::string("/")), "/work");
  EXPECT_EQ(doorlaunch::WorkRoot(none, std::nullopt), std::nullopt);
  doorlaunch::Options work;
  work.work_dir = "/srv/work";
  EXPECT_EQ(doorlaunch::WorkRoot(work, std::string("/var/lib/vorn/")), "/srv/work");
}

}  // namespace
