// The built door with the sysop at its console, a pseudo-terminal read
// through a terminal emulator: the sysop's keys in the forms of several
// terminals never reach the caller's answers, and what the door says last
// (closing lines, run-time error lines) stays readable after it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/pty_screen.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The door's environment at the sysop's terminal: the terminal type and the
// locale given, and none of the settings that would change the console or port.
testing_support::PtyScreen::Environment DoorEnvironment(const std::string& term, const std::optional<std::string>& locale) {
  return {{"TERM", term},
          {"LC_ALL", locale},
          {"LC_CTYPE", std::nullopt},
          {"LANG", std::nullopt},
          {"FOSSIL", std::nullopt},
          {"LOCAL_CONSOLE", std::nullopt},
          {"LOCAL_CONSOLE_TERM", std::nullopt},
          {"KV_DEBUG", std::nullopt},
          {"RASEM", std::nullopt}};
}
using testing_support::PtyScreen;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

const std::string kEsc = "\x1b";
// The answers after the address, as in the whole registration of the example session.
const std::string kAfterAddress = "1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";

class DoorConsole : public ::testing::Test {
 protected:
  // The example session, local (the caller sits at the console) or remote.
  void MakeSession(const std::string& form_dir = "forms", const std::string& kind = "local") {
    const std::string command = testing_support::MakeSessionCommand(session(), kind);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    if (form_dir != "forms") {
      const std::string setup = "'" + std::string(VORN_BINARY_DIR) + "/mkdropfiles' setup '" +
                                (session() / "setvorn.cfg").string() + "' --form-dir '" + form_dir +
                                "' --netmail-dir netmail --ansi-dir . --zone 2 --net 280 --node 1 >/dev/null 2>&1";
      ASSERT_EQ(std::system(setup.c_str()), 0) << setup;
    }
  }
  // The door, or the command given in its place.
  void StartDoor(const std::string& term, std::optional<std::string> locale = "C.UTF-8",
                 std::vector<std::string> argv = {}) {
    if (argv.empty()) argv = {(session() / "vorn").string()};
    ASSERT_TRUE(pty_.Start(session(), argv,
                           DoorEnvironment(term, locale)));
  }
  // Up to the address question of the form.
  void ReachTheAddress() {
    ASSERT_TRUE(pty_.Type("\rJ\r"));
    ASSERT_TRUE(pty_.PumpUntil([&] { return pty_.RowHas(8, "Adres") && pty_.Row(8).find(':') != std::string::npos; }))
        << pty_.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::string FormText() {
    for (const auto& entry : fs::directory_iterator(session() / "forms")) return ReadFileBytes(entry.path());
    return "";
  }
  fs::path session() const { return root_.path() / "session"; }

  TempDir root_;
  PtyScreen pty_;
};

// With the BBS's TERM=linux while the sysop's terminal speaks xterm, and
// the keys in xterm's, VT220's and the Linux console's forms.
TEST_F(DoorConsole, SysopKeysNeverReachTheAnswer) {
  MakeSession();
  StartDoor("linux");
  ReachTheAddress();
  // A character split over two reads costs nothing of the rest of the read,
  // and arrives whole: "ü" is the code page 437 letter 81h.
  ASSERT_TRUE(pty_.Type("M\xc3"));
  ASSERT_TRUE(pty_.PumpUntil([&] { return pty_.Row(8).find('M', 28) != std::string::npos; })) << pty_.Row(8);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string sysop_keys = kEsc + "OP" + kEsc + "OQ" + kEsc + "OR" + kEsc + "[21~" + kEsc + "d" + kEsc +
                                 "[11~" + kEsc + "[12~" + kEsc + "[13~" + kEsc + "[[A" + kEsc + "[[B" + kEsc +
                                 "[[C" + kEsc + "[21~" + kEsc + "d" + kEsc + "[[A";
  // Control-code glyphs ("♪", "◘", "☺") are no keys.
  ASSERT_TRUE(pty_.Type("\xbcllerstr" + sysop_keys + "aat\xe2\x99\xaa\xe2\x97\x98 1\xe2\x98\xba\r" + kAfterAddress));
  EXPECT_EQ(pty_.ExitStatus(), 0) << pty_.Screen();
  const std::string form = FormText();
  EXPECT_NE(form.find(" Adres              : M\x81llerstraat 1\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Cash aan de Sysop  : 25 g\r\n"), std::string::npos) << form;
}

// In tmux with xterm-256color: a postcode typed on the keypad in its
// application mode keeps its digits, and the rest of the form pasted with
// CR LF line ends is one answer a line.
TEST_F(DoorConsole, KeypadDigitsAndAPastedBlockReachTheForm) {
  MakeSession();
  StartDoor("xterm-256color");
  ReachTheAddress();
  std::string keypad_postcode;
  for (char digit : std::string("1234")) keypad_postcode += kEsc + "O" + static_cast<char>('p' + (digit - '0'));
  std::string pasted = kAfterAddress.substr(std::string("1234 AB\r").size());
  for (std::size_t at = 0; (at = pasted.find('\r', at)) != std::string::npos; at += 2) pasted.insert(at + 1, "\n");
  ASSERT_TRUE(pty_.Type("Dorpsstraat 1\r\n" + keypad_postcode + " AB" + kEsc + "OM" + pasted));
  EXPECT_EQ(pty_.ExitStatus(), 0) << pty_.Screen();
  const std::string form = FormText();
  EXPECT_NE(form.find(" Adres              : Dorpsstraat 1\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Postcode           : 1234 AB\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Cash aan de Sysop  : 25 g\r\n"), std::string::npos) << form;
}

// A watcher comes and goes: the door's own console says so on the status
// line's last row, and the status line is whole again once it has gone.
TEST_F(DoorConsole, TheConsoleIsToldWhenAWatcherComesAndGoes) {
  MakeSession();
  StartDoor("xterm");
  ASSERT_TRUE(pty_.PumpUntil([&] { return pty_.RowHas(24, "[Line 01]"); })) << pty_.Screen();
  PtyScreen watcher;
  ASSERT_TRUE(watcher.Start(session(), {testing_support::BuiltProgram("vorn-watch"), "--dir", session().string(), "-r", "1"},
                            {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}, {"VORN_DIR", std::nullopt}}));
  ASSERT_TRUE(watcher.PumpUntil([&] { return watcher.RowHas(24, "[Line 01]"); })) << watcher.Screen();
  ASSERT_TRUE(pty_.PumpUntil([&] { return pty_.RowHas(25, " watches (read-only)"); })) << pty_.Screen();
  ASSERT_TRUE(watcher.Type("\x1d"));
  EXPECT_EQ(watcher.ExitStatus(), 0) << watcher.Output();
  ASSERT_TRUE(pty_.PumpUntil([&] { return pty_.RowHas(25, " stopped watching"); })) << pty_.Screen();
  ASSERT_TRUE(pty_.PumpUntil([&] { return !pty_.RowHas(25, "watching"); })) << pty_.Screen();
  EXPECT_TRUE(pty_.RowHas(25, "Security:")) << pty_.Screen();
}

// A remote call on a terminal the console cannot use: the door says so and
// the call goes on.
TEST_F(DoorConsole, UnusableTerminalIsNamedAndARemoteCallGoesOn) {
  MakeSession("forms", "remote");
  fs::remove(session() / "setvorn.cfg");  // the door ends at once, without asking
  PtyScreen::Environment env = DoorEnvironment("dumb", "C.UTF-8");
  env.push_back({"FOSSIL", "stdio"});
  env.push_back({"LOCAL_CONSOLE", "/dev/tty"});
  ASSERT_TRUE(pty_.Start(session(), {(session() / "vorn").string()}, env));
  EXPECT_EQ(pty_.ExitStatus(), 0);
  EXPECT_NE(pty_.Output().find("vorn: the console's terminal type \"dumb\""), std::string::npos) << pty_.Output();
  EXPECT_NE(pty_.Output().find("LOCAL_CONSOLE_TERM"), std::string::npos);
  EXPECT_NE(pty_.Output().find("no sysop screen for this call"), std::string::npos);
}

// A local call without a console the caller can type on ends at once, with
// its reason on standard error and in the error log, instead of waiting for
// keys until the time limit.
TEST(DoorLocalWithoutConsole, EndsAtOnceWithItsReason) {
  struct Case {
    const char* name;
    const char* term;
    unsigned short rows;
    unsigned short columns;
    bool output_piped;  // standard output into a pipe, as with "| tee log"
    const char* says;
  };
  const Case cases[] = {
      {"dumb", "dumb", 25, 80, false, "terminal type \"dumb\" is unknown or cannot place the cursor"},
      {"unknown type", "no-such-terminal-here", 25, 80, false, "\"no-such-terminal-here\" is unknown"},
      {"too small", "xterm", 20, 60, false, "terminal is 60 x 20, smaller than 80 x 24"},
      {"output piped", "xterm", 25, 80, true, "no terminal for the sysop's screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path session = root.path() / "session";
    const std::string command = testing_support::MakeSessionCommand(session, "local");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    PtyScreen pty;
    std::vector<std::string> argv = {(session / "vorn").string()};
    if (c.output_piped) argv = {"/bin/bash", "-c", "./vorn | cat >/dev/null; exit \"${PIPESTATUS[0]}\""};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(pty.Start(session, argv, DoorEnvironment(c.term, "C.UTF-8"), c.rows, c.columns));
    EXPECT_EQ(pty.ExitStatus(), 11) << pty.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_NE(pty.Output().find("vorn: a local call needs the sysop's screen"), std::string::npos) << pty.Output();
    EXPECT_NE(pty.Output().find(c.says), std::string::npos) << pty.Output();
    const std::string log = ReadFileBytes(session / "ERROR01.LOG");
    EXPECT_NE(log.find("Local call without the sysop's screen: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    EXPECT_NE(ReadFileBytes(session / "ERROR01.ERR").find("No Usable Local Console"), std::string::npos);
    EXPECT_FALSE(fs::exists(session / "forms") && !fs::is_empty(session / "forms"));
  }
}

// After a declined call the closing lines are in view, on 80 x 25 and on
// 80 x 24, with the terminal's earlier lines above them.
TEST(DoorLastScreen, TheClosingLinesStayInView) {
  for (const unsigned short rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TempDir root;
    const fs::path session = root.path() / "session";
    const std::string command = testing_support::MakeSessionCommand(session, "local");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    PtyScreen pty(rows, 80);
    // A shell's earlier output fills the terminal first.
    ASSERT_TRUE(pty.Start(session, {"/bin/sh", "-c", "seq 1 40; exec ./vorn"}, DoorEnvironment("xterm", "C.UTF-8"),
                          rows, 80));
    ASSERT_TRUE(pty.PumpUntil([&] { return pty.ScreenHas("om verder te gaan"); })) << pty.Screen();
    ASSERT_TRUE(pty.Type("\r"));
    ASSERT_TRUE(pty.PumpUntil([&] { return pty.ScreenHas("Wilt u doorgaan met aanmelden J/N"); })) << pty.Screen();
    ASSERT_TRUE(pty.Type("N\r\r\r"));
    EXPECT_EQ(pty.ExitStatus(), 0) << pty.Screen();
    EXPECT_TRUE(pty.ScreenHas("We keren terug naar")) << pty.Screen();
    EXPECT_TRUE(pty.ScreenHas("Quendral")) << pty.Screen();
  }
}

// At the end of a call, on terminals with and without an alternate screen:
// the closing line is in view and the shell's next line is a line of its
// own below it, not written over the status line.
class DoorEndOnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(DoorEndOnTerminal, TheShellsNextLineIsALineOfItsOwn) {
  TempDir root;
  const fs::path session = root.path() / "session";
  const std::string command = testing_support::MakeSessionCommand(session, "local");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  PtyScreen pty;
  ASSERT_TRUE(pty.Start(session, {"/bin/sh", "-c", "seq 1 40; ./vorn; printf 'sysop$ '"},
                        DoorEnvironment(GetParam(), "C.UTF-8")));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.ScreenHas("om verder te gaan"); })) << pty.Screen();
  ASSERT_TRUE(pty.Type("\r"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.ScreenHas("Wilt u doorgaan met aanmelden J/N"); })) << pty.Screen();
  ASSERT_TRUE(pty.Type("N\r\r\r"));
  EXPECT_EQ(pty.ExitStatus(), 0) << pty.Screen();
  int prompt_row = 0;
  int closing_row = 0;
  for (int row = 1; row <= PtyScreen::kRows; ++row) {
    if (pty.RowHas(row, "sysop$")) prompt_row = row;
    if (pty.RowHas(row, "We keren terug naar")) closing_row = row;
  }
  ASSERT_NE(prompt_row, 0) << pty.Screen();
  std::string prompt = pty.Row(prompt_row);
  prompt.erase(prompt.find_last_not_of(' ') + 1);
  EXPECT_EQ(prompt, "sysop$") << pty.Screen();
  EXPECT_NE(closing_row, 0) << pty.Screen();
  EXPECT_LT(closing_row, prompt_row) << pty.Screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, DoorEndOnTerminal, ::testing::Values("vt100", "vt220", "linux", "xterm-256color"),
                         [](const ::testing::TestParamInfo<const char*>& type) {
                           std::string name = type.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// A pane shrunk and grown back within a moment: the status line is drawn
// again at once, not when its cells next change.
TEST_F(DoorConsole, TheStatusLineIsDrawnAgainAfterAResizeBounce) {
  MakeSession();
  StartDoor("xterm");
  // Both status rows whole (their last fields drawn), so that a row caught
  // half drawn on a busy machine is never the one to come back.
  ASSERT_TRUE(pty_.PumpUntil([&] {
    return pty_.ScreenHas("om verder te gaan") && pty_.RowHas(24, "[Line 01]") && pty_.RowHas(25, "Quendral");
  })) << pty_.Screen();
  // The status line shows the clock and the minutes left, which may move on
  // while the door redraws on a busy machine: rows are compared without digits.
  const auto without_digits = [](std::string row) {
    for (char& c : row)
      if (c >= '0' && c <= '9') c = '#';
    return row;
  };
  const std::string status_24 = without_digits(pty_.Row(24));
  const std::string status_25 = without_digits(pty_.Row(25));
  // Both changes before the door looks: it finds the size it had.
  ASSERT_TRUE(pty_.Resize(20, 60));
  ASSERT_TRUE(pty_.Resize(25, 80));
  pty_.ForgetScreen();
  EXPECT_TRUE(pty_.PumpUntil(
      [&] { return without_digits(pty_.Row(24)) == status_24 && without_digits(pty_.Row(25)) == status_25; }))
      << pty_.Screen();
}

// Without a UTF-8 locale the console takes C.UTF-8 for a terminal that
// takes UTF-8 when no locale is set at all, and otherwise the terminal's
// line drawing; the debug log says which.
struct CharacterSetCase {
  const char* name;
  std::optional<std::string> locale;
  const char* logged;
};

class DoorCharacterSet : public ::testing::TestWithParam<CharacterSetCase> {};

TEST_P(DoorCharacterSet, TheDebugLogSaysHowTheConsoleDrawsCharacters) {
  TempDir root;
  const fs::path session = root.path() / "session";
  const std::string command = testing_support::MakeSessionCommand(session, "local");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove(session / "setvorn.cfg");  // the door ends at once, after the line is logged
  PtyScreen pty;
  ASSERT_TRUE(pty.Start(session, {(session / "vorn").string(), "/debug"}, DoorEnvironment("xterm", GetParam().locale)));
  EXPECT_EQ(pty.ExitStatus(), 0);
  const std::string log = ReadFileBytes(session / "DEBUG01.KVD");
  const std::size_t line = log.find(GetParam().logged);
  ASSERT_NE(line, std::string::npos) << log;
  // After the start-up's own lines, which begin the log as they always have.
  EXPECT_EQ(log.find("Console characters: "), line) << log;
  EXPECT_LT(log.find("Searching For dorinfo1.def"), line) << log;
  EXPECT_LT(log.rfind("GetDorinfo completed successfully!"), line) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DoorCharacterSet,
    ::testing::Values(
        CharacterSetCase{"NoLocale", std::nullopt,
                         "Console characters: UTF-8 (no locale set, C.UTF-8 for terminal xterm)"},
        CharacterSetCase{"PlainC", "C", "Console characters: line drawing of terminal xterm (locale not UTF-8)"},
        CharacterSetCase{"Utf8", "C.UTF-8", "Console characters: UTF-8 (locale)"}),
    [](const testing::TestParamInfo<CharacterSetCase>& param_info) { return std::string(param_info.param.name); });

// A run-time error while the form is written: the two error lines are on
// the sysop's screen before the door leaves it, and readable after.
void ExpectErrorLinesShownAndKept(const PtyScreen& pty, const std::string& dos_error) {
  const std::string& out = pty.Output();
  const std::size_t leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos) << "the console left its alternate screen";
  const std::size_t error_line = out.find("Error : ");
  ASSERT_NE(error_line, std::string::npos) << out;
  EXPECT_LT(error_line, leave) << "drawn before the end";
  EXPECT_LT(out.find(dos_error), leave);
  EXPECT_TRUE(pty.ScreenHas("Error : ")) << pty.Screen();
  EXPECT_TRUE(pty.ScreenHas(dos_error)) << pty.Screen();
  EXPECT_NE(pty.Screen().find(" @ "), std::string::npos);
}

TEST_F(DoorConsole, RunTimeErrorLinesStayReadable) {
  TempDir blocker;
  fs::create_directories(blocker.path() / "plain" / "forms");
  MakeSession((blocker.path() / "plain" / "forms").string());
  StartDoor("xterm");
  ReachTheAddress();
  // The form directory goes while the caller types, and a plain file takes
  // the place of the directory above it: "path not found", whoever runs the test.
  fs::remove_all(blocker.path() / "plain");
  testing_support::WriteFileBytes(blocker.path() / "plain", "x");
  ASSERT_TRUE(pty_.Type("Dorpsstraat 1\r" + kAfterAddress));
  EXPECT_EQ(pty_.ExitStatus(), 3) << pty_.Screen();
  ExpectErrorLinesShownAndKept(pty_, "DOS ERROR : Path not found");
}

// A full disk (a tiny file system, filled, over the form directory; root
// may mount one in a mount namespace of its own).
TEST_F(DoorConsole, FullDiskErrorLinesStayReadable) {
  if (geteuid() != 0) GTEST_SKIP() << "a full file system can only be mounted as root here";
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace to be had";
  MakeSession();
  StartDoor("xterm", "C.UTF-8",
            {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
             "mount -t tmpfs -o size=16k tmpfs forms && head -c 100000 /dev/zero >forms/fill 2>/dev/null; "
             "exec ./vorn"});
  ReachTheAddress();
  ASSERT_TRUE(pty_.Type("Dorpsstraat 1\r" + kAfterAddress));
  EXPECT_EQ(pty_.ExitStatus(), 101) << pty_.Screen();
  ExpectErrorLinesShownAndKept(pty_, "I/O ERROR : Disk write error");
}

TEST_F(DoorConsole, ReadOnlyFormDirectoryErrorLinesStayReadable) {
  if (geteuid() == 0) GTEST_SKIP() << "as root a read-only directory can still be written";
  MakeSession();
  StartDoor("xterm");
  ReachTheAddress();
  // Made read-only while the caller types, after the start-up's check.
  fs::permissions(session() / "forms", fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_TRUE(pty_.Type("Dorpsstraat 1\r" + kAfterAddress));
  const int status = pty_.ExitStatus();
  fs::permissions(session() / "forms", fs::perms::owner_all);
  EXPECT_EQ(status, 5) << pty_.Screen();
  ExpectErrorLinesShownAndKept(pty_, "DOS ERROR : File access denied");
}

}  // namespace
