// The door's directory named by VORN_DIR: the configuration, the error logs
// and the debug logs live there instead of beside the program, and setvorn
// writes its file there. Unset, everything stays beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "door/setup_reader.h"
#include "platform/console/screen.h"
#include "shared/door_dir.h"
#include "shared/setup_record.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::BuiltProgram;
using testing_support::ReadFileBytes;
using testing_support::RunProgramIn;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kLocalDorinfo =
    "DE VERLICHTE PIXEL BBS\r\nKarel\r\nDekker\r\nCOM0\r\n0 BAUD,N,8,1\r\n 0\r\nJAN\r\nde VRIES\r\nUtrecht\r\n1\r\n100\r\n45\r\n";

std::string ScreenRow(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) text += static_cast<char>(VideoBase()[(row - 1) * 160 + column * 2]);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void WriteConfig(const std::filesystem::path& dir, const char* node) {
  SetupRecord record;
  record.AddrNode = node;
  const auto bytes = record.Encode();
  WriteFileBytes(dir / "SetVorn.CFG", std::string(bytes.begin(), bytes.end()));
}

class ReadSetupInDoorDir : public DoorFixture {
 protected:
  TempDir door_dir_;
};

TEST_F(ReadSetupInDoorDir, ConfigurationIsReadFromTheNamedDirectory) {
  WriteConfig(dir_.path(), "1");  // beside the program: passed over while VORN_DIR is set
  WriteConfig(door_dir_.path(), "7");
  for (const std::string& value : {door_dir_.str(), door_dir_.dir()}) {
    ScopedEnv env("VORN_DIR", value);
    ASSERT_EQ(Run(ReadSetup), 0);
    EXPECT_EQ(::Setup.AddrNode.Str(), "7") << value;
  }
  for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ScopedEnv env("VORN_DIR", value);
    ASSERT_EQ(Run(ReadSetup), 0);
    EXPECT_EQ(::Setup.AddrNode.Str(), "1");
  }
}

TEST_F(ReadSetupInDoorDir, MissingConfigurationNamesTheDoorDirectory) {
  WriteConfig(dir_.path(), "1");
  ScopedEnv env("VORN_DIR", door_dir_.str());
  EXPECT_EQ(Run(ReadSetup), 0);
  EXPECT_EQ(ScreenRow(1), "SETVORN.CFG niet gevonden in [" + door_dir_.dir() + "] !!");
}

// The built door run as a BBS runs it, from a copy of the program in its own
// directory, with drop files in a session directory apart from both.
class DoorDirRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(BuiltProgram("vorn"), program_.path() / "vorn");
  }
  testing_support::ProgramRun Door(const std::string& vorn_dir, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {(program_.path() / "vorn").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // On a pty: a local call needs the sysop's screen.
    return RunProgramIn(session_.path(), argv, {"FOSSIL=", "KV_DEBUG=", "RASEM=", "VORN_DIR=" + vorn_dir}, "",
                        /*on_pty=*/true);
  }
  void MakeDropFiles() {
    WriteFileBytes(session_.path() / "DORINFO1.DEF", kLocalDorinfo);
    WriteFileBytes(session_.path() / "EXITINFO.BBS", std::string(2363, '\0'));
  }
  TempDir program_;
  TempDir session_;
  TempDir door_dir_;
};

// Set, every log goes into the door's directory; unset, beside the program.
// One process each, so the two cases run side by side.
class DoorDirLogs : public ::testing::TestWithParam<bool> {};

TEST_P(DoorDirLogs, LogsGoWhereTheVariableSays) {
  const bool set = GetParam();
  TempDir program_dir, door_dir, session;
  std::filesystem::copy_file(BuiltProgram("vorn"), program_dir.path() / "vorn");
  const std::filesystem::path logs = set ? door_dir.path() : program_dir.path();
  const std::filesystem::path not_there = set ? program_dir.path() : door_dir.path();
  const std::vector<std::string> env = {"FOSSIL=", "KV_DEBUG=", "RASEM=", "LOCAL_CONSOLE=none",
                                        "VORN_DIR=" + (set ? door_dir.str() : std::string())};
  auto run = RunProgramIn(session.path(), {(program_dir.path() / "vorn").string(), "/debug"}, env);
  EXPECT_EQ(run.exit_code, 4);  // no drop files
  EXPECT_NE(ReadFileBytes(logs / "ERROR01.ERR").find("Cannot Find Dorinfo1.Def\r\n\r\n"), std::string::npos);
  EXPECT_NE(ReadFileBytes(logs / "DEBUG001.KVD").find("KVDoor Unit Initialization Complete"), std::string::npos);
  EXPECT_NE(ReadFileBytes(logs / "DEBUG01.KVD").find("Searching For dorinfo1.def"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(not_there / "ERROR01.ERR"));
  EXPECT_FALSE(std::filesystem::exists(not_there / "DEBUG01.KVD"));
  EXPECT_TRUE(std::filesystem::is_empty(session.path()));
}

INSTANTIATE_TEST_SUITE_P(SetAndUnset, DoorDirLogs, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Set" : "Unset"; });

TEST_F(DoorDirRun, RunTimeErrorIsLoggedInTheDoorDirectory) {
  WriteFileBytes(session_.path() / "DORINFO1.DEF", kLocalDorinfo);
  WriteFileBytes(session_.path() / "EXITINFO.BBS", std::string(100, '\0'));
  auto run = Door(door_dir_.str());
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_NE(ReadFileBytes(door_dir_.path() / "ERROR01.LOG").find("I/O ERROR : Disk read error"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(program_.path() / "ERROR01.LOG"));
}

// A configuration the door's user may read but not write: the sysop's line and
// exit 0 as for a missing one, and the reason in the run-time error log.
TEST_F(DoorDirRun, UnwritableConfigurationIsLoggedWithItsReason) {
  struct Row {
    const char* what;
    bool needs_non_root;
  };
  for (const Row& row : {Row{"directory", false}, Row{"read-only file", true}}) {
    SCOPED_TRACE(row.what);
    if (row.needs_non_root && geteuid() == 0) continue;  // root opens read-only files for writing
    TempDir door_dir;
    const auto config = door_dir.path() / "SetVorn.CFG";
    if (row.needs_non_root) {
      WriteConfig(door_dir.path(), "1");
      std::filesystem::permissions(config, std::filesystem::perms::owner_read);
    } else {
      std::filesystem::create_directory(config);
    }
    MakeDropFiles();
    auto run = Door(door_dir.str());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string log = ReadFileBytes(door_dir.path() / "ERROR01.LOG");
    EXPECT_EQ(log.rfind("Error Log Generated by Quendral On Node 01\r\n \r\n", 0), 0u) << log;
    EXPECT_NE(log.find("   Cannot open " + door_dir.dir() + "SetVorn.CFG for reading and writing: DOS ERROR : "
                       "File access denied\r\n\r\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(door_dir.path() / "ERROR01.ERR"));  // an orderly end
  }
}

// Without its configuration the door asks nothing and ends with 0; the
// error log says where it looked.
TEST_F(DoorDirRun, MissingConfigurationIsLoggedWithItsPath) {
  MakeDropFiles();
  auto run = Door(door_dir_.str());
  EXPECT_EQ(run.exit_code, 0);
  const std::string log = ReadFileBytes(door_dir_.path() / "ERROR01.LOG");
  EXPECT_NE(log.find("   Cannot open " + door_dir_.dir() + "setvorn.cfg for reading and writing: DOS ERROR : "
                     "File not found; run setvorn in the door directory\r\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(door_dir_.path() / "ERROR01.ERR"));
}

TEST(SetvornDoorDir, WritesTheConfigurationIntoTheNamedDirectory) {
  TempDir cwd, door_dir;
  auto run = RunProgramIn(cwd.path(), {BuiltProgram("setvorn")}, {"VORN_DIR=" + door_dir.str()},
                          "Jforms\r2\r280\r1\rnetmail\rscreens\r", /*on_pty=*/true, 30);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(std::filesystem::file_size(door_dir.path() / "SetVorn.CFG"), 168u);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

// Without VORN_DIR an installed door (one in a directory named bin) keeps
// its files in the installation's door directory, never beside itself in
// /usr/bin; a door run from its build or its own directory keeps them there.
TEST(DefaultDoorDir, InstalledDoorsUseTheInstallationsDirectory) {
  struct Row {
    const char* program_dir;
    const char* door_dir;
  };
  for (const Row& row : {Row{"/usr/bin/", "/var/lib/vorn/"}, Row{"/usr/local/bin/", "/var/lib/vorn/"},
                         Row{"/opt/vorn/bin", "/var/lib/vorn/"}, Row{"/home/bbs/vorn/build/", "/home/bbs/vorn/build/"},
                         Row{"/srv/doors/vorn/", "/srv/doors/vorn/"}, Row{"/srv/bin-old/", "/srv/bin-old/"}}) {
    EXPECT_EQ(DefaultDoorDir(row.program_dir), row.door_dir) << row.program_dir;
  }
}

}  // namespace
