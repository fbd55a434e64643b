// The built setvorn on a pseudo-terminal in an empty directory, its screen
// read back through a terminal emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_screen.h"
#include "support/test_support.h"

namespace {

using testing_support::BuiltProgram;
using testing_support::PtyScreen;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// setvorn running on the slave side of a pty; the test is the sysop.
class SetvornOnPty : public ::testing::Test {
 protected:
  void Start(const std::string& locale) {
    ASSERT_TRUE(pty_.Start(dir_.path(), {BuiltProgram("setvorn")},
                           {{"TERM", "xterm"}, {"LC_ALL", locale}, {"LOCAL_CONSOLE", std::nullopt}}));
  }
  std::string Row(int row) { return pty_.Row(row); }
  std::string Screen() { return pty_.Screen(); }
  bool RowHas(int row, const std::string& text) { return pty_.RowHas(row, text); }
  bool PumpUntil(const std::function<bool()>& done) { return pty_.PumpUntil(done); }
  void Type(const std::string& keys) { ASSERT_TRUE(pty_.Type(keys)); }
  int ExitStatus() { return pty_.ExitStatus(); }

  TempDir dir_;
  PtyScreen pty_;
};

// The 168-byte record of six answers.
std::string Record(const std::string& form_dir, const std::string& zone, const std::string& net,
                   const std::string& node, const std::string& netmail_dir, const std::string& ansi_dir) {
  std::string expected(168, '\0');
  auto put = [&expected](std::size_t offset, const std::string& text) {
    expected[offset] = static_cast<char>(text.size());
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, form_dir);
  put(51, netmail_dir);
  put(102, ansi_dir);
  put(153, zone);
  put(158, net);
  put(163, node);
  return expected;
}

TEST_F(SetvornOnPty, SixAnswersBecomeTheConfigurationFile) {
  Start("C.UTF-8");
  // A UTF-8 terminal shows the mark with the copyright sign.
  ASSERT_TRUE(PumpUntil([&] {
    return RowHas(22, "Wilt u doorgaan J/N.....:") && RowHas(24, "Tarvel Software Copyright \u00A9");
  })) << Row(22) << "\n" << Row(24);
  EXPECT_TRUE(RowHas(13, "Dit is het Setup programma voor de Kremvale."));
  EXPECT_TRUE(RowHas(4, "Tijd is nu:"));

  Type("J");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(7, "Welke Directory moet de aanmelding komen :"); }));
  Type("C:\\VORN\\FORMS\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(8, "Wat is het 1e nummer"); }));
  Type("2\r280\r1\rC:\\FD\\NETMAIL\rC:\\VORN\\ANSI\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(13, "Setup met succes naar disk geschreven."); })) << Row(13);
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "SetVorn.CFG"),
            Record("C:\\VORN\\FORMS", "2", "280", "1", "C:\\FD\\NETMAIL", "C:\\VORN\\ANSI"));
  // The success screen stays readable after the program left the terminal.
  EXPECT_TRUE(pty_.ScreenHas("Setup met succes naar disk geschreven.")) << Screen();
}

// Under a file-size limit (ulimit -f) too small for the record, setvorn
// says the file could not be written and keeps the old one as it was.
TEST_F(SetvornOnPty, AFileSizeLimitKeepsTheOldFile) {
  const std::string old_record(168, 'o');
  testing_support::WriteFileBytes(dir_.path() / "SetVorn.CFG", old_record);
  ASSERT_TRUE(pty_.Start(dir_.path(), {"/bin/sh", "-c", "ulimit -f 0; exec \"$0\"", BuiltProgram("setvorn")},
                         {{"TERM", "xterm"}, {"LC_ALL", "C"}, {"LOCAL_CONSOLE", std::nullopt}}));
  ASSERT_TRUE(PumpUntil([&] { return RowHas(22, "Wilt u doorgaan J/N.....:"); })) << Row(22);
  Type("J");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(7, "Welke Directory moet de aanmelding komen :"); }));
  Type("FORMS\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(8, "Wat is het 1e nummer"); }));
  Type("2\r280\r1\rNETMAIL\rANSI\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(13, "Setup kon niet naar disk geschreven worden."); })) << Screen();
  EXPECT_TRUE(PumpUntil([&] { return RowHas(15, "Disk write error"); })) << Screen();
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "SetVorn.CFG"), old_record);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"SetVorn.CFG"});
}

TEST_F(SetvornOnPty, NoAtTheIntroductionWritesNothing) {
  Start("C");
  ASSERT_TRUE(PumpUntil([&] {
    return RowHas(22, "Wilt u doorgaan J/N.....:") && RowHas(24, "Tarvel Software Copyright (c)");
  })) << Screen();
  Type("\x03x");  // Ctrl-C is only a key here, and a wrong one
  Type("n");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SetvornOnPty, TheFailureScreenStaysReadable) {
  std::filesystem::create_directory(dir_.path() / "SetVorn.CFG");  // a file of that name cannot be made
  Start("C.UTF-8");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(22, "Wilt u doorgaan J/N.....:"); }));
  Type("J");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(7, "Welke Directory"); }));
  Type("F\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(8, "Wat is het 1e nummer"); }));
  Type("2\r280\r1\rN\rA\r");
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_TRUE(pty_.ScreenHas("Setup kon niet naar disk geschreven worden.")) << Screen();
  EXPECT_TRUE(pty_.ScreenHas("DOS ERROR : ")) << Screen();
}

// The editing keys in the forms of xterm, VT220 and the Linux console, under
// each terminal type: the record holds exactly what the screen shows.
class SetvornKeys : public ::testing::TestWithParam<const char*> {};

const std::string kEsc = "\x1b";
// "AB", Home, "X", End, "Z", Left, "Y", F-keys, Right, "W", Home, Delete: "ABYZW".
std::string EditedAnswer(const std::string& home, const std::string& end, const std::string& left,
                         const std::string& right, const std::string& del, const std::string& function_keys) {
  return "AB" + home + "X" + end + "Z" + left + "Y" + function_keys + right + "W" + home + del;
}

TEST_P(SetvornKeys, TheRecordHoldsWhatIsShown) {
  TempDir dir;
  PtyScreen pty;
  const std::string term = GetParam();
  PtyScreen::Environment env = {{"LOCAL_CONSOLE", std::nullopt}};
  if (term.empty()) {
    // No terminal type and no locale, as under a service manager.
    for (const char* name : {"TERM", "LC_ALL", "LC_CTYPE", "LANG"}) env.push_back({name, std::nullopt});
  } else {
    env.push_back({"TERM", term});
    env.push_back({"LC_ALL", "C.UTF-8"});
  }
  ASSERT_TRUE(pty.Start(dir.path(), {BuiltProgram("setvorn")}, env));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(22, "Wilt u doorgaan J/N.....:"); })) << pty.Screen();
  // Keys do nothing at the introduction: no bell, no answer.
  ASSERT_TRUE(pty.Type(kEsc + "[1~" + kEsc + "[A" + kEsc + "[11~" + kEsc + "[[A" + kEsc + "OP" + "J"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(7, "Welke Directory moet de aanmelding komen :"); }));
  EXPECT_EQ(pty.Output().find('\a'), std::string::npos);

  const std::string xterm_form = EditedAnswer(kEsc + "[H", kEsc + "[F", kEsc + "OD", kEsc + "[C", kEsc + "[3~",
                                              kEsc + "OP" + kEsc + "[21~" + kEsc + "d");
  ASSERT_TRUE(pty.Type(xterm_form));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.Row(7).substr(47, 6) == "ABYZW "; })) << pty.Row(7);
  ASSERT_TRUE(pty.Type("\r"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(8, "Wat is het 1e nummer"); }));
  // F-keys and Alt-D in short answers; Delete and Right at the end do nothing.
  ASSERT_TRUE(pty.Type("2" + kEsc + "[[B" + kEsc + "[3~" + kEsc + "[C\r"));
  ASSERT_TRUE(pty.Type("28" + kEsc + "[1~" + kEsc + "[C" + kEsc + "[C0" + kEsc + "[12~\r"));
  ASSERT_TRUE(pty.Type(kEsc + "d1" + kEsc + "OQ\r"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(11, "Het path naar uw netmail directory? :"); }));
  // A character split over two reads is kept; control-code glyphs are dropped.
  ASSERT_TRUE(pty.Type("M\xc3"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(11, "directory? :M"); })) << pty.Row(11);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(pty.Type("\xbcll\xe2\x99\xaa\xe2\x97\x98\xe2\x98\xba" "er" + kEsc + "[[A" + kEsc + "[[E" + kEsc +
                       "[1~X" + kEsc + "[4~Z\r"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(12, "Waar wilt u het ansi file plaatsen?: "); }));
  const std::string vt220_form = EditedAnswer(kEsc + "[1~", kEsc + "[4~", kEsc + "[D", kEsc + "[C", kEsc + "[3~",
                                              kEsc + "[11~" + kEsc + "[13~" + kEsc + "[1;5P");
  ASSERT_TRUE(pty.Type(vt220_form + "\r"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(13, "Setup met succes naar disk geschreven."); }))
      << pty.Screen();
  EXPECT_EQ(pty.ExitStatus(), 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "SetVorn.CFG"), Record("ABYZW", "2", "280", "1", "XM\x81llerZ", "ABYZW"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, SetvornKeys, ::testing::Values("xterm-256color", "linux", "screen-256color", ""),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param[0] ? param_info.param : "unset";
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// The keypad in application mode types digits, the terminal's replies
// (a colour report, a status string) leave nothing in an answer, and a
// pasted block of answers with CR LF line ends is one answer a line.
class SetvornKeypadAndPaste : public ::testing::TestWithParam<const char*> {};

std::string Keypad(const std::string& digits) {
  std::string sent;
  for (char digit : digits) sent += kEsc + "O" + static_cast<char>('p' + (digit - '0'));
  return sent;
}

TEST_P(SetvornKeypadAndPaste, TheRecordHoldsWhatWasTyped) {
  TempDir dir;
  PtyScreen pty;
  ASSERT_TRUE(pty.Start(dir.path(), {BuiltProgram("setvorn")},
                        {{"TERM", GetParam()}, {"LC_ALL", "C.UTF-8"}, {"LOCAL_CONSOLE", std::nullopt},
                         {"LOCAL_CONSOLE_TERM", std::nullopt}}));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(22, "Wilt u doorgaan J/N.....:"); })) << pty.Screen();
  ASSERT_TRUE(pty.Type("J"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(7, "Welke Directory moet de aanmelding komen :"); }));
  ASSERT_TRUE(pty.Type("ab" + Keypad("123456789") + kEsc + "]11;rgb:0000/0000/0000" + kEsc + "\\" + Keypad("0") +
                       kEsc + "P1$r0m" + kEsc + "\\" + "Z" + kEsc + "On" + kEsc + "OM"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(8, "Wat is het 1e nummer"); })) << pty.Screen();
  ASSERT_TRUE(pty.Type(Keypad("2") + "\r\n" + Keypad("280") + "\r\n1\r\nNETMAIL\r\nANSI\r\n"));
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(13, "Setup met succes naar disk geschreven."); }))
      << pty.Screen();
  EXPECT_EQ(pty.ExitStatus(), 0);
  EXPECT_EQ(ReadFileBytes(dir.path() / "SetVorn.CFG"), Record("ab1234567890Z.", "2", "280", "1", "NETMAIL", "ANSI"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, SetvornKeypadAndPaste,
                         ::testing::Values("xterm-256color", "rxvt-unicode", "screen", "tmux", "linux"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Ended by a signal while its terminal is open (SIGHUP: the window was
// closed, the session ended), setvorn gives the terminal back as it found
// it: the alternate screen left, the keypad's and the cursor keys' modes
// off, the colours reset, the line modes back.
TEST(SetvornSignals, TheTerminalIsRestored) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    TempDir dir;
    PtyScreen pty;
    ASSERT_TRUE(pty.Start(dir.path(), {BuiltProgram("setvorn")},
                          {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}, {"LOCAL_CONSOLE", std::nullopt},
                           {"LOCAL_CONSOLE_TERM", std::nullopt}}));
    ASSERT_TRUE(pty.PumpUntil([&] { return pty.RowHas(22, "Wilt u doorgaan J/N.....:"); })) << pty.Screen();
    termios raw_modes{};
    ASSERT_TRUE(pty.Modes(raw_modes));
    ASSERT_EQ(raw_modes.c_lflag & ICANON, 0u);
    const std::size_t before = pty.Output().size();
    ASSERT_EQ(kill(pty.Pid(), number), 0);
    EXPECT_NE(pty.ExitStatus(), 0);
    const std::string after = pty.Output().substr(before);
    EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("\x1b[?1l"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("\x1b>"), std::string::npos) << testing::PrintToString(after);
    // The colours back to the terminal's own: all attributes off, or the original pair.
    EXPECT_TRUE(after.find("\x1b[m") != std::string::npos || after.find("\x1b[39;49m") != std::string::npos)
        << testing::PrintToString(after);
    termios modes{};
    ASSERT_TRUE(pty.Modes(modes));
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SetVorn.CFG"));
  }
}

TEST(SetvornHeadless, EndsWithAMessageInsteadOfWaitingForever) {
  TempDir dir;
  const std::string command = "cd '" + dir.str() + "' && LOCAL_CONSOLE=none timeout 20 '" +
                              BuiltProgram("setvorn") + "' </dev/null >/dev/null 2>'" + dir.str() + "/err'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadFileBytes(dir.path() / "err").find("setvorn: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "SetVorn.CFG"));
}

// A terminal that cannot place the cursor, or one smaller than 80 x 24:
// setvorn says so in Dutch and ends with 2 before asking anything.
TEST(SetvornUnusableTerminal, SaysWhyAndEndsWithTwo) {
  struct Case {
    const char* term;
    unsigned short rows;
    unsigned short columns;
    const char* says;
  };
  const Case cases[] = {
      {"dumb", 25, 80, "kan de cursor niet plaatsen"},
      {"no-such-terminal-here", 25, 80, "is onbekend"},
      {"xterm", 20, 80, "kleiner dan 80 x 24"},
      {"xterm", 25, 60, "kleiner dan 80 x 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    TempDir dir;
    PtyScreen pty;
    ASSERT_TRUE(pty.Start(dir.path(), {BuiltProgram("setvorn")},
                          {{"TERM", c.term}, {"LC_ALL", "C.UTF-8"}, {"LOCAL_CONSOLE", std::nullopt}}, c.rows,
                          c.columns));
    EXPECT_EQ(pty.ExitStatus(), 2);
    EXPECT_NE(pty.Output().find("setvorn: "), std::string::npos) << pty.Output();
    EXPECT_NE(pty.Output().find(c.says), std::string::npos) << pty.Output();
    EXPECT_EQ(pty.Output().find("Wilt u doorgaan"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

}  // namespace
