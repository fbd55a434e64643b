#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "door/setup_reader.h"
#include "platform/console/screen.h"
#include "shared/setup_record.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::WriteFileBytes;

std::string ScreenRow(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) text += static_cast<char>(VideoBase()[(row - 1) * 160 + column * 2]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class ReadSetupTest : public DoorFixture {
 protected:
  void WriteConfig(const SetupRecord& record, std::size_t size = SetupRecord::kSize, const char* name = "SetVorn.CFG") {
    auto bytes = record.Encode();
    std::string file(bytes.begin(), bytes.end());
    file.resize(size, 'z');
    WriteFileBytes(dir_.path() / name, file);
  }
};

TEST_F(ReadSetupTest, DirectoriesEndInExactlyOneSeparator) {
  struct Row {
    const char* form_dir;
    const char* form_dir_read;
  };
  const Row rows[] = {
      {"C:\\BBS\\FORMS", "C:\\BBS\\FORMS\\"}, {"C:\\BBS\\FORMS\\", "C:\\BBS\\FORMS\\"}, {"", "\\"},
      {"/srv/forms/", "/srv/forms/"}, {"forms", "forms\\"},
  };
  for (const auto& row : rows) {
    SetupRecord record;
    record.FormDir = row.form_dir;
    record.NetmailDir = row.form_dir;
    record.AnsiDir = "screens";
    record.AddrZone = "2:28";
    WriteConfig(record);
    ASSERT_EQ(Run(ReadSetup), 0);
    EXPECT_EQ(::Setup.FormDir.Str(), row.form_dir_read);
    EXPECT_EQ(::Setup.NetmailDir.Str(), row.form_dir_read);
    EXPECT_EQ(::Setup.AnsiDir.Str(), "screens");  // no separator added here
    EXPECT_EQ(::Setup.AddrZone.Str(), "2:28");
  }
}

TEST_F(ReadSetupTest, FiftyCharacterDirectoryKeepsItsSeparator) {
  SetupRecord record;
  record.FormDir = std::string(50, 'd');
  WriteConfig(record);
  ASSERT_EQ(Run(ReadSetup), 0);
  EXPECT_EQ(::Setup.FormDir.Str(), std::string(50, 'd') + "\\");
}

TEST_F(ReadSetupTest, MissingConfigurationShowsTheDirectoryAndEndsWithZero) {
  EXPECT_EQ(Run(ReadSetup), 0);
  // The host's directory as it is: its case matters.
  EXPECT_EQ(ScreenRow(1), "SETVORN.CFG niet gevonden in [" + dir_.dir() + "] !!");
}

TEST_F(ReadSetupTest, ShortFileIsReadPastEnd) {
  WriteConfig(SetupRecord{}, 100);
  EXPECT_EQ(Run(ReadSetup), 100);
}

TEST_F(ReadSetupTest, LongFileUsesTheFirstRecord) {
  SetupRecord record;
  record.AddrNode = "1";
  WriteConfig(record, 400, "setvorn.cfg");
  ASSERT_EQ(Run(ReadSetup), 0);
  EXPECT_EQ(::Setup.AddrNode.Str(), "1");
}

TEST_F(ReadSetupTest, ReadOnlyConfigurationCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing";
  WriteConfig(SetupRecord{});
  std::filesystem::permissions(dir_.path() / "SetVorn.CFG", std::filesystem::perms::owner_read);
  EXPECT_EQ(Run(ReadSetup), 0);
  EXPECT_NE(ScreenRow(1).find("SETVORN.CFG niet gevonden"), std::string::npos);
}

// Every error log the door left in its directory, one after the other.
std::string ErrorLogs(const std::filesystem::path& dir) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ERROR", 0) == 0) text += testing_support::ReadFileBytes(entry.path());
  }
  return text;
}

TEST_F(ReadSetupTest, AControlByteInADirectoryIsRefusedAndLogged) {
  struct Field {
    const char* what;
    PStr<50> SetupRecord::*directory;
  };
  const Field fields[] = {{"form directory", &SetupRecord::FormDir},
                          {"netmail directory", &SetupRecord::NetmailDir},
                          {"screen directory", &SetupRecord::AnsiDir}};
  const std::pair<char, const char*> bytes[] = {{'\0', "\\x00"}, {'\x01', "\\x01"}, {'\n', "\\x0A"},
                                                {'\x1B', "\\x1B"}, {'\x7F', "\\x7F"}};
  for (const Field& field : fields) {
    for (const auto& [byte, shown] : bytes) {
      SCOPED_TRACE(std::string(field.what) + " with " + shown);
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().filename().string().rfind("ERROR", 0) == 0) std::filesystem::remove(entry.path());
      }
      SetupRecord record;
      record.FormDir = "forms";
      record.NetmailDir = "netmail";
      record.AnsiDir = "screens";
      record.*field.directory = "bbs/outside" + std::string(1, byte) + "/forms";
      WriteConfig(record);
      EXPECT_EQ(Run([] {
                  InitKVDoor();
                  CallerInfo.NodeText = "01";
                  ReadSetup();
                }),
                6);
      const std::string log = ErrorLogs(dir_.path());
      EXPECT_NE(log.find("the " + std::string(field.what) + " \"bbs/outside" + shown +
                         "/forms\" holds the control byte " + shown + ", which no directory name holds; "
                         "run setvorn again"),
                std::string::npos)
          << log;
    }
  }
}

TEST_F(ReadSetupTest, DirectoriesWithLettersOutsideAsciiAreRead) {
  SetupRecord record;
  record.FormDir = "C:\\FORMULIE\x82N";  // e acute in code page 437
  WriteConfig(record);
  ASSERT_EQ(Run(ReadSetup), 0);
  EXPECT_EQ(::Setup.FormDir.Str(), "C:\\FORMULIE\x82N\\");
}

TEST(SetupRecordLayout, RoundTripIsByteExact) {
  SetupRecord record;
  record.FormDir = "C:\\FORMS";
  record.NetmailDir = std::string(60, 'n');
  record.AnsiDir = "";
  record.AddrZone = "2";
  record.AddrNet = "280";
  record.AddrNode = "12345";
  auto bytes = record.Encode();
  ASSERT_EQ(bytes.size(), 168u);
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 9), "C:\\FORMS");
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(bytes[51], 50);
  EXPECT_EQ(bytes[102], 0);
  EXPECT_EQ(bytes[153], 1);
  EXPECT_EQ(bytes[154], '2');
  EXPECT_EQ(bytes[158], 3);
  EXPECT_EQ(bytes[163], 4);
  EXPECT_EQ(std::string(bytes.begin() + 164, bytes.end()), "1234");
  EXPECT_EQ(SetupRecord::Decode(bytes.data()).Encode(), bytes);
}

}  // namespace

namespace {

// What setvorn writes is what the door reads: the real program, the real file.
TEST_F(ReadSetupTest, ReadsWhatTheSetupProgramWrote) {
  auto run = testing_support::RunProgramIn(dir_.path(), {testing_support::BuiltProgram("setvorn")}, {},
                                           "J/srv/bbs/forms\r2\r280\r1\r/srv/ftn/netmail/\rscreens\r",
                                           /*on_pty=*/true, 30);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(std::filesystem::file_size(dir_.path() / "SetVorn.CFG"), 168u);
  ASSERT_EQ(Run(ReadSetup), 0);
  EXPECT_EQ(::Setup.FormDir.Str(), "/srv/bbs/forms\\");
  EXPECT_EQ(::Setup.NetmailDir.Str(), "/srv/ftn/netmail/");
  EXPECT_EQ(::Setup.AnsiDir.Str(), "screens");
  EXPECT_EQ(::Setup.AddrZone.Str(), "2");
  EXPECT_EQ(::Setup.AddrNet.Str(), "280");
  EXPECT_EQ(::Setup.AddrNode.Str(), "1");
}

}  // namespace
