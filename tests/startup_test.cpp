/*
 * Checks how the door's start state is built from command-line switches, environment variables and
 * fixed defaults, and what the debug log writes. Most tests drive one step directly and read the
 * result from the global CallerInfo, which the steps share; the log tests read DEBUG<node>.KVD
 * from the fixture's directory instead. Because state carries over between calls inside one test,
 * loops reset the debug flag before each row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/debug_log.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;

class StartUp : public DoorFixture {
 protected:
  // Members are constructed before SetUp runs, so settings in the developer's own shell cannot
  // reach a test; a test that needs a value layers its own ScopedEnv on top.
  ScopedEnv no_debug_{"KV_DEBUG", std::nullopt};
  ScopedEnv no_outbuff_{"OUTBUFF", std::nullopt};
  ScopedEnv no_rasem_{"RASEM", std::nullopt};
};

TEST_F(StartUp, NodeSwitchForms) {
  struct Row {
    std::vector<std::string> args;
    const char* node;
  };
  // The text after /N is padded with zeros to three characters and cut after three, with no check
  // for digits: "x" gives "00x", "1234" gives "123". A bare /N gives an empty node, and the last
  // switch wins. The "-N5" row follows "/Nx" yet expects "001", so each parse starts from the
  // default again.
  const Row rows[] = {
      {{}, "001"},          {{"/N5"}, "005"},      {{"/n12"}, "012"},   {{"/N123"}, "123"},
      {{"/N1234"}, "123"},  {{"/N"}, ""},          {{"/Nx"}, "00x"},    {{"-N5"}, "001"},
      {{"/N5", "/N7"}, "007"}, {{"something"}, "001"},
  };
  for (const auto& row : rows) {
    ParseCommandLine(row.args);
    EXPECT_EQ(CallerInfo.NodeText.Str(), row.node) << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST_F(StartUp, DebugSwitchIsExact) {
  struct Row {
    const char* arg;
    bool debug;
  };
  const Row rows[] = {{"/debug", true}, {"/DEBUG", true}, {"/Debug", false}, {"/debugx", false}, {"debug", false}};
  for (const auto& row : rows) {
    CallerInfo.DebugEnabled = false;
    ParseCommandLine({row.arg});
    EXPECT_EQ(CallerInfo.DebugEnabled, row.debug) << row.arg;
  }
}

TEST_F(StartUp, EnvironmentSwitches) {
  struct Row {
    const char* kv_debug;
    const char* outbuff;
    bool debug;
    bool out_buffer;
  };
  // Case is ignored but the whole value must match, so "ONX" and " ON" count as off.
  const Row rows[] = {
      {"on", "on", true, true},       {"ON", "ON", true, true},   {"OFF", "ONX", false, false},
      {"", "", false, false},         {"yes", "off", false, false}, {"On", " ON", true, false},
  };
  for (const auto& row : rows) {
    ScopedEnv kv("KV_DEBUG", row.kv_debug);
    ScopedEnv out("OUTBUFF", row.outbuff);
    // GetEnvironment can turn debug on but not off, so a true left by the previous row would stay.
    // OutBuffer needs no reset, as it is set either way.
    CallerInfo.DebugEnabled = false;
    GetEnvironment();
    EXPECT_EQ(CallerInfo.DebugEnabled, row.debug) << row.kv_debug;
    EXPECT_EQ(CallerInfo.OutBuffer, row.out_buffer) << row.outbuff;
  }
}

TEST_F(StartUp, DebugOffLeavesCommandLineSwitchOn) {
  ScopedEnv kv("KV_DEBUG", "OFF");
  CallerInfo.DebugEnabled = true;
  GetEnvironment();
  EXPECT_TRUE(CallerInfo.DebugEnabled);
}

TEST_F(StartUp, MissingSemaphoreDirectoryEndsWithSix) {
  ScopedEnv rasem("RASEM", (dir_.path() / "no-such-dir").string());
  EXPECT_EQ(Run([&] { RuntimeStartUp(dir_.dir() + "vorn", {}); }), 6);
}

TEST_F(StartUp, ExistingSemaphoreDirectoryPasses) {
  std::filesystem::create_directory(dir_.path() / "sem");
  ScopedEnv rasem("RASEM", (dir_.path() / "sem").string());
  EXPECT_EQ(Run([] { GetEnvironment(); }), 0);
}

// The start-up writes under the command-line node; /N7 before /debug logs
// nothing for the node switch, /debug before /N7 does.
TEST_F(StartUp, DebugLogFollowsSwitchOrder) {
  ParseCommandLine({"/N7", "/debug"});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "DEBUG007.KVD"));
  CallerInfo.DebugEnabled = false;
  ParseCommandLine({"/debug", "/N7"});
  // Both the file name and the text carry 007, so the node is stored before the switch is logged.
  std::string log = ReadFileBytes(dir_.path() / "DEBUG007.KVD");
  EXPECT_EQ(log, " % 12-20-26  14:30:15.42   GetThisNode = 007\r\n");
}

TEST_F(StartUp, DebugLogIsQuietWhenOff) {
  CallerInfo.NodeText = "01";
  DebugLog("nothing");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "DEBUG01.KVD"));
}

TEST_F(StartUp, DebugLogLineIsCutTo255) {
  CallerInfo.NodeText = "01";
  CallerInfo.DebugEnabled = true;
  DebugLog(std::string(250, 'x'));
  DebugLog("second");
  std::string log = ReadFileBytes(dir_.path() / "DEBUG01.KVD");
  std::string first = log.substr(0, log.find("\r\n"));
  // The 27-character prefix counts towards the limit: 27 + 250 = 277, so 22 of the x's are
  // dropped. The line end comes on top of the 255.
  EXPECT_EQ(first.size(), 255u);
  EXPECT_EQ(first.substr(0, 27), " % 12-20-26  14:30:15.42   ");
  EXPECT_EQ(log.substr(first.size()), "\r\n % 12-20-26  14:30:15.42   second\r\n");
}

TEST_F(StartUp, InitKVDoorStartValues) {
  // Values unlike the defaults, so the checks below prove that InitKVDoor overwrites them.
  CallerInfo.TimeLeft = 99;
  CallerInfo.LocalMode = false;
  InitKVDoor();
  EXPECT_EQ(CallerInfo.ErrorLogBaseName.Str(), "ERROR");
  EXPECT_EQ(CallerInfo.TimeLeft, 5);
  EXPECT_TRUE(CallerInfo.LocalMode);
  EXPECT_EQ(CallerInfo.PageLength, 24);
  EXPECT_TRUE(CallerInfo.UseExitInfo);
  EXPECT_EQ(CallerInfo.StartDate.Str(), "12-20-26");
  EXPECT_EQ(CallerInfo.StartTime.Str(), "14:30:15");
}

TEST_F(StartUp, ProgramDirIsTheDirectoryWithItsSeparator) {
  SetProgramPath("/opt/bbs/doors/vorn");
  EXPECT_EQ(ProgramDir(), "/opt/bbs/doors/");
  SetProgramPath("vorn");
  // Without a separator the path comes back unchanged.
  EXPECT_EQ(ProgramDir(), "vorn");
}

}  // namespace
