// What vorn-run shows of a drop file on the sysop's terminal: code page 437
// in the terminal's characters (UTF-8 where the locale says so, else ASCII
// look-alikes), control codes never raw; a town no file gives said so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/dropconv/drop_convert.h"

namespace {

using testing_support::Join;

TEST(ShownText, CodePage437InTheTerminalsCharacters) {
  struct Row {
    const char* cp437;
    const char* utf8;
    const char* ascii;
  };
  const Row rows[] = {
      {"Jan de Vries", "Jan de Vries", "Jan de Vries"},
      {"Jos\x82 M\x81ller", "Jos\xC3\xA9 M\xC3\xBCller", "Jose Muller"},
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "+-+"},
      // ESC [ 2 J would clear the sysop's screen: its symbol instead.
      {"\x1B[2J", "\xE2\x86\x90[2J", "<[2J"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cp437);
    EXPECT_EQ(dropconv::ShownText(row.cp437, true), row.utf8);
    const std::string ascii = dropconv::ShownText(row.cp437, false);
    for (char c : ascii) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << ascii;
    EXPECT_EQ(ascii, row.ascii);
  }
  const dropconv::Problem problem{"DOOR.SYS", 19, "the minutes left \"v\x82\x82l\" is not a number"};
  EXPECT_EQ(dropconv::ShownProblemText(problem, true),
            "DOOR.SYS line 19: the minutes left \"v\xC3\xA9\xC3\xA9l\" is not a number");
}

// --check at the sysop's terminal: the name in its characters, and "no town
// in door32.sys" where DOOR32.SYS gives none.
TEST(ShownText, TheCheckShowsTheCallerReadably) {
  testing_support::TempDir dir;
  const std::filesystem::path drop = dir.path() / "node1";
  std::filesystem::create_directories(drop);
  testing_support::WriteFileBytes(
      drop / "door32.sys", Join({"2", "0", "38400", "Mystic", "1", "Jos\x82 M\x81ller", "jose", "30", "45", "1", "1"},
                                "\r\n"));
  struct Locale {
    const char* setting;
    const char* caller;
  };
  const Locale locales[] = {
      {"LC_ALL=C.UTF-8", "caller: Jos\xC3\xA9 M\xC3\xBCller, no town in door32.sys, 45 minutes left, node 1"},
      {"LC_ALL=C", "caller: Jose Muller, no town in door32.sys, 45 minutes left, node 1"},
  };
  for (const Locale& locale : locales) {
    SCOPED_TRACE(locale.setting);
    const testing_support::ProgramRun run = testing_support::RunProgramIn(
        dir.path(),
        {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", dir.str(), "--node", "1", drop.string()},
        {locale.setting, "FOSSIL=", "BBSDEV_DRP="});
    EXPECT_NE(run.output.find(locale.caller), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(" from ,"), std::string::npos) << run.output;
  }
}

// A refusal that quotes a caller's name (two files of one second naming
// different callers) shows it so too.
TEST(ShownText, ARefusalShowsTheNameReadably) {
  testing_support::TempDir dir;
  const std::filesystem::path drop = dir.path() / "node1";
  std::filesystem::create_directories(drop);
  testing_support::WriteFileBytes(
      drop / "door32.sys", Join({"2", "0", "38400", "Mystic", "1", "Jan de Vries", "jan", "30", "45", "1", "1"},
                                "\r\n"));
  std::vector<std::string> door_sys(20, "0");
  door_sys[0] = "COM1:";
  door_sys[9] = "Jos\x82 M\x81ller";
  door_sys[19] = "GR";
  testing_support::WriteFileBytes(drop / "door.sys", Join(door_sys, "\r\n"));
  const testing_support::ProgramRun run = testing_support::RunProgramIn(
      dir.path(),
      {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", dir.str(), "--node", "1", drop.string()},
      {"LC_ALL=C.UTF-8", "FOSSIL=", "BBSDEV_DRP="});
  EXPECT_NE(run.output.find("name different callers (Jan de Vries, Jos\xC3\xA9 M\xC3\xBCller)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Jos\x82"), std::string::npos) << run.output;
}

}  // namespace
