#include <gtest/gtest.h>

#include <string>

#include "platform/process/program_end.h"
#include "runtime/drop_files.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Dorinfo(const std::string& port, const std::string& graphics = "1", const std::string& security = "100",
                    const std::string& time_left = "45") {
  return "  de verlichte pixel bbs  \r\nkarel\r\nDEKKER\r\n" + port + "\r\n38400 BAUD,N,8,1\r\n 0\r\nJAN\r\nde VRIES\r\n" +
         "Utrecht \r\n" + graphics + "\r\n" + security + "\r\n" + time_left + "\r\n";
}

class DropFiles : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    InitKVDoor();
    exitinfo_.SetText(exitinfo::kName, 35, "Jan de Vries");
    exitinfo_.bytes[exitinfo::kFlags] = 0x01;
    exitinfo_.bytes[exitinfo::kFlags + 1] = 0x80;
    exitinfo_.bytes[exitinfo::kFlags + 2] = 0x05;
    exitinfo_.SetWord(exitinfo::kScreenLength, 0);
    for (std::size_t i = 1305; i < ExitInfoRecord::kSize; ++i) exitinfo_.bytes[i] = static_cast<std::uint8_t>(i);
  }
  void WriteExitInfo() {
    WriteFileBytes(dir_.path() / "EXITINFO.BBS",
                   std::string(exitinfo_.bytes.begin(), exitinfo_.bytes.end()));
  }
  int Read() {
    return Run([] { GetDorinfo(); });
  }
  ExitInfoRecord exitinfo_;
};

TEST_F(DropFiles, ReadsTheCallerAndKeepsTheRecordByteForByte) {
  WriteFileBytes(dir_.path() / "DORINFO1.DEF", Dorinfo("COM2"));
  WriteExitInfo();
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(CallerInfo.BbsName.Str(), "DE VERLICHTE PIXEL BBS");
  EXPECT_EQ(CallerInfo.SysopName.Str(), "Karel Dekker");
  EXPECT_EQ(CallerInfo.FirstName.Str(), "JAN");
  EXPECT_EQ(CallerInfo.LastName.Str(), "de VRIES");
  EXPECT_EQ(CallerInfo.UserName.Str(), "Jan De Vries");
  EXPECT_EQ(CallerInfo.Location.Str(), "Utrecht");
  EXPECT_EQ(CallerInfo.BaudText.Str(), "38400 BAUD,N,8,1");
  EXPECT_FALSE(CallerInfo.LocalMode);
  EXPECT_EQ(CallerInfo.ComPort, 1);
  EXPECT_TRUE(CallerInfo.AnsiGraphics);
  EXPECT_EQ(CallerInfo.SecurityLevel, 100);
  EXPECT_EQ(CallerInfo.TimeLeft, 45);
  EXPECT_EQ(CallerInfo.FlagsA.Str(), "X-------");
  EXPECT_EQ(CallerInfo.FlagsB.Str(), "-------X");
  EXPECT_EQ(CallerInfo.FlagsC.Str(), "X-X-----");
  EXPECT_EQ(CallerInfo.FlagsD.Str(), "--------");
  EXPECT_EQ(CallerInfo.PageLength, 24);
  EXPECT_EQ(CallerInfo.ExitInfoFileName.Str(), "exitinfo.bbs");
  EXPECT_EQ(CallerInfo.ExitInfo.bytes, exitinfo_.bytes);
}

TEST_F(DropFiles, PortLine) {
  struct Row {
    const char* line;
    bool local;
    int port;
  };
  const Row rows[] = {
      {"COM0", true, 0},   {"COM0:", true, 0}, {"COM1", false, 0}, {"COM2", false, 1},
      {"COM10", false, 9}, {"COMX", false, 255}, {"COM", false, 255}, {"xCOM0x", true, 0},
      {"COM3  ", false, 2},
  };
  WriteExitInfo();
  for (const auto& row : rows) {
    CallerInfo.LocalMode = true;
    CallerInfo.ComPort = 0;
    WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo(row.line));
    ASSERT_EQ(Read(), 0) << row.line;
    EXPECT_EQ(CallerInfo.LocalMode, row.local) << row.line;
    EXPECT_EQ(CallerInfo.ComPort, row.port) << row.line;
  }
}

TEST_F(DropFiles, NumbersAndGraphics) {
  struct Row {
    const char* graphics;
    const char* security;
    const char* time_left;
    bool ansi;
    int level;
    int minutes;
  };
  const Row rows[] = {
      {"0", "10", "60", false, 10, 60},  {"", "x", "", true, 0, 0},     {"2", "-3", "+4", true, -3, 4},
      {"1", "12a", "70000", true, 0, 4464},
  };
  WriteExitInfo();
  for (const auto& row : rows) {
    WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo("COM0", row.graphics, row.security, row.time_left));
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(CallerInfo.AnsiGraphics, row.ansi) << row.graphics;
    EXPECT_EQ(CallerInfo.SecurityLevel, row.level) << row.security;
    EXPECT_EQ(CallerInfo.TimeLeft, row.minutes) << row.time_left;
  }
}

TEST_F(DropFiles, MissingLinesReadAsEmpty) {
  WriteFileBytes(dir_.path() / "dorinfo1.def", "BBS\r\nKarel\r\n\r\nCOM0\r\n");
  WriteExitInfo();
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(CallerInfo.SysopName.Str(), "Karel");
  EXPECT_EQ(CallerInfo.UserName.Str(), "");
  EXPECT_TRUE(CallerInfo.AnsiGraphics);  // an empty line 10 is not "0"
  EXPECT_EQ(CallerInfo.TimeLeft, 0);
}

TEST_F(DropFiles, LongNamesAreCut) {
  WriteFileBytes(dir_.path() / "dorinfo1.def",
                 "BBS\r\nK\r\n\r\nCOM0\r\n\r\n\r\n" + std::string(40, 'a') + "\r\n\r\nX\r\n1\r\n1\r\n1\r\n");
  WriteExitInfo();
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(CallerInfo.UserName.Str(), "A" + std::string(34, 'a'));
  EXPECT_EQ(CallerInfo.FirstName.Length(), 35u);
}

TEST_F(DropFiles, ScreenLengthSetsThePage) {
  WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo("COM0"));
  const std::pair<int, int> rows[] = {{0, 24}, {300, 44}, {50, 50}};
  for (auto [screen_length, page] : rows) {
    CallerInfo.PageLength = 24;
    exitinfo_.SetWord(exitinfo::kScreenLength, static_cast<std::uint16_t>(screen_length));
    WriteExitInfo();
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(CallerInfo.PageLength, page) << screen_length;
  }
}

TEST_F(DropFiles, MissingFilesEndTheSession) {
  EXPECT_EQ(Read(), 4);
  EXPECT_EQ(CallerInfo.ExitInfoFileName.Str(), "");
  WriteFileBytes(dir_.path() / "DorInfo1.Def", Dorinfo("COM0"));
  EXPECT_EQ(Read(), 5);
  EXPECT_EQ(CallerInfo.ExitInfoFileName.Str(), "exitinfo.bbs");
  EXPECT_EQ(CallerInfo.BbsName.Str(), "");  // nothing else changed yet
}

TEST_F(DropFiles, ShortExitInfoIsReadPastEnd) {
  WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo("COM0"));
  WriteFileBytes(dir_.path() / "exitinfo.bbs", std::string(100, 'x'));
  EXPECT_EQ(Read(), 100);
  ASSERT_TRUE(ErrorAddr().has_value());
}

TEST_F(DropFiles, WithoutExitInfoTheRecordIsNotRead) {
  WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo("COM0"));
  CallerInfo.UseExitInfo = false;
  EXPECT_EQ(Read(), 0);
}

TEST_F(DropFiles, DebugLogLines) {
  WriteFileBytes(dir_.path() / "dorinfo1.def", Dorinfo("COM2"));
  WriteExitInfo();
  CallerInfo.DebugEnabled = true;
  CallerInfo.NodeText = "01";
  ASSERT_EQ(Read(), 0);
  const char* expected[] = {"Searching For dorinfo1.def", "Reading Dorinfo", "Searching for exitinfo.bbs",
                            "Reading EXITINFO.BBS", "Calling GetSysDir", "RA200 not true...",
                            "Back from GetSysDir", "Message name = ", "RA200 not true...", "Comm Port : 2",
                            "GetDorinfo completed successfully!", "RA200 not true...", "RA200 not true..."};
  std::string log = ReadFileBytes(dir_.path() / "DEBUG01.KVD");
  std::string wanted;
  for (const char* line : expected) wanted += " % 12-20-26  14:30:15.42   " + std::string(line) + "\r\n";
  EXPECT_EQ(log, wanted);
}

}  // namespace
