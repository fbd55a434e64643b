// Line input and the key wait, fed by a real caller on a socket pair and by
// the sysop on a pseudo-terminal console.
#include <gtest/gtest.h>
#include <pty.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/dos/ascii.h"
#include "platform/console/console.h"
#include "support/terminal_wire.h"
#include "terminal/input.h"

namespace {

const std::string kEsc = "\x1b";

class InputWireTest : public WireFixture {
 protected:
  void SetUp() override {
    WireFixture::SetUp();
    CallerInfo.AnsiGraphics = false;  // the echo alone on the wire
  }
};

TEST_F(InputWireTest, DoorReadLineEditsOneLine) {
  struct Case {
    std::string mask;
    int mode;
    int max_length;
    std::string typed;
    std::string line;
    std::string wire;
  };
  const Case cases[] = {
      {"", 0, 10, "abc\r", "abc", "abc\r\n"},
      {"", 1, 10, "abC1-\r", "ABC1-", "ABC1-\r\n"},
      {"", 2, 10, "a1b2 \x08\r", "1", "12\b \b\r\n"},
      {"*", 0, 10, "pw\r", "pw", "**\r\n"},
      {"#x", 0, 10, "ok\r", "ok", "##\r\n"},
      {"", 0, 1, "ab\r", "a", "a\a\r\n"},
      {"", 0, 1, "ab\x08" "c\r", "c", "a\a\b \bc\r\n"},
      {"", 0, 0, "ab\r", "", "\a\a\r\n"},
      {"", 0, 10, "ab\x08" "c\r", "ac", "ab\b \bc\r\n"},
      {"", 0, 10, "ab\x10\r", "a", "ab\b \b\r\n"},
      {"", 0, 10, "ab\x7f\r", "a", "ab\b \b\r\n"},
      {"", 2, 10, "12\x10\x7f\r", "", "12\b \b\b \b\r\n"},
      {"", 0, 10, "\x08" "a\r", "a", "a\r\n"},
      {"", 0, 10, std::string("a\x01\x09\x1c\xa6\xff", 6) + std::string(1, '\0') + "b\r", "ab", "ab\r\n"},
      // The letters of code page 437 are typed text; graphics and signs above them are not.
      {"", 0, 25, "Dani\x89l Li\x8Age Gro\xE1 \x80\x9A\xA5\r", "Dani\x89l Li\x8Age Gro\xE1 \x80\x9A\xA5",
       "Dani\x89l Li\x8Age Gro\xE1 \x80\x9A\xA5\r\n"},
      {"", 0, 10, "a\xA6\xB3\xC4\xDB\xE0\xE2\xFE\xFF" "b\r", "ab", "ab\r\n"},
      {"", 1, 10, "\x89\x81z\r", "\x89\x81Z", "\x89\x81Z\r\n"},
      {"", 2, 10, "1\x89\xE1" "2\r", "12", "12\r\n"},
      {"*", 0, 10, "\x89\r", "\x89", "*\r\n"},
      // No control character is text: Ctrl-G, Ctrl-K, Ctrl-L, Ctrl-] .. Ctrl-_ type nothing.
      {"", 0, 10, "a\x07\x0b\x0c\x1d\x1e\x1f~\r", "a~", "a~\r\n"},
      // A line feed on its own is the Enter of a terminal that sends it for Enter.
      {"", 0, 2, "a\n", "a", "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    unsigned bells_before = ScreenBellCount();
    Type(c.typed);
    EXPECT_EQ(DoorReadLine(c.mask, c.mode, c.max_length), c.line);
    EXPECT_EQ(Wire(), c.wire);
    // The bell of a full line goes to the caller only, never to the local screen.
    EXPECT_EQ(ScreenBellCount(), bells_before);
  }
}

TEST_F(InputWireTest, WithSnoopOffTheEraseIsStillShownLocally) {
  Snoop = false;
  ScreenWrite("ab");
  Type("xy\x08\r");
  EXPECT_EQ(DoorReadLine("", 0, 10), "x");
  EXPECT_EQ(Wire(), "xy\b \b\r\n");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "a  ");
  EXPECT_EQ(ScreenWhereX(), 2);
  EXPECT_EQ(ScreenWhereY(), 1);
}

// A terminal that ends lines with CR LF: the line feed is part of the
// Enter, so the next answer and the next key start clean. A terminal that
// sends a line feed alone for Enter: each one is an Enter, in line input
// and in a key wait.
TEST_F(InputWireTest, LineFeedAfterEnterBelongsToTheEnter) {
  Type("ab\r\ncd\r\nN\r\nx");
  EXPECT_EQ(DoorReadLine("", 0, 10), "ab");
  EXPECT_EQ(DoorReadLine("", 0, 10), "cd");
  EXPECT_EQ(DoorReadLine("", 0, 1), "N");
  EXPECT_EQ(DoorGetKey(), 'x');
  Type("a\nb\n\n\nN\n\r\n");
  EXPECT_EQ(DoorReadLine("", 0, 10), "a");
  EXPECT_EQ(DoorReadLine("", 0, 10), "b");
  EXPECT_EQ(DoorReadLine("", 0, 10), "");
  EXPECT_EQ(DoorGetKey(), kCarriageReturn);
  EXPECT_EQ(DoorReadLine("", 0, 1), "N");
  // A CR after a line feed is an Enter of its own; its line feed is part of it.
  EXPECT_EQ(DoorReadLine("", 0, 10), "");
  Type("x");
  EXPECT_EQ(DoorGetKey(), 'x');
  EXPECT_EQ(Wire(), "ab\r\ncd\r\nN\r\na\r\nb\r\n\r\nN\r\n\r\n");
}

TEST_F(InputWireTest, AnsiCallerGetsAColourSequenceBeforeEveryEcho) {
  CallerInfo.AnsiGraphics = true;
  CurrentColour = DoorColour{0, 14, 0};
  Type("ab\r");
  EXPECT_EQ(DoorReadLine("", 0, 10), "ab");
  EXPECT_EQ(Wire(), kEsc + "[0;1;33;40ma" + kEsc + "[0;1;33;40mb\r\n");
}

TEST_F(InputWireTest, DoorGetKeyReturnsEveryByteIncludingNul) {
  Type(std::string("\0\x1b\xfe", 3));
  EXPECT_EQ(DoorGetKey(), 0);
  EXPECT_EQ(DoorGetKey(), 0x1b);
  EXPECT_EQ(DoorGetKey(), 0xfe);
  EXPECT_EQ(InactivityCountdown, InactivityLimit);
  EXPECT_FALSE(InactivityArmed);
}

TEST_F(InputWireTest, PausePromptErasesItself) {
  Type("x");
  ScreenGotoXY(5, 3);
  PausePrompt("Druk", 14);
  EXPECT_EQ(Wire(), "Druk\b \b\b \b\b \b\b \b");
  EXPECT_EQ(ScreenWhereX(), 5);
  EXPECT_EQ(ScreenRowText(3).substr(4, 4), "    ");
}

TEST_F(InputWireTest, CallerHangingUpDuringAKeyWaitEndsWithOne) {
  for (int how : {SHUT_WR, SHUT_RDWR}) {
    SCOPED_TRACE(how);
    shutdown(fds_[1], how);
    std::optional<int> code = HaltCodeOf([] { DoorGetKey(); });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(PortSilent());
    // A fresh line for the next round.
    TearDown();
    SetUp();
  }
  HangUp();
  EXPECT_EQ(HaltCodeOf([] { DoorReadLine("", 0, 10); }), 1);
  EXPECT_TRUE(PortSilent());
}

// The sysop's console on a pseudo-terminal, beside the caller's socket.
class SysopKeyTest : public WireFixture {
 protected:
  void SetUp() override {
    WireFixture::SetUp();
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    term_.emplace("TERM", "xterm");
    locale_.emplace("LC_ALL", "C.UTF-8");
    // Whatever the console draws is read away, so it never blocks.
    drainer_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        pollfd watch{master_, POLLIN, 0};
        if (poll(&watch, 1, kQuietMs) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
      }
    });
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = name, .terminal_type = "xterm"});
    ASSERT_FALSE(ConsoleIsHeadless());
    BuildStatusTemplates();
  }
  void TearDown() override {
    ConsoleClose();
    stop_ = true;
    if (drainer_.joinable()) drainer_.join();
    close(slave_);
    close(master_);
    WireFixture::TearDown();
  }

  void TypeLocal(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits (bounded) until the console has a key for the door.
  bool LocalKeyArrives() {
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (!ConsoleKeyPressed() && std::chrono::steady_clock::now() < give_up) {
      pollfd watch{ConsoleInputFd(), POLLIN, 0};
      poll(&watch, 1, kQuietMs);
    }
    return ConsoleKeyPressed();
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread drainer_;
  std::optional<testing_support::ScopedEnv> console_, term_, locale_;
};

TEST_F(SysopKeyTest, FunctionKeysSelectStatusPagesAndAreConsumed) {
  struct Case {
    std::string key;
    std::uint8_t page;
    bool shown;
  };
  const Case cases[] = {
      {"\x1bOP", 1, true},    {"\x1bOR", 3, true},     {"\x1b[15~", 5, true},  {"\x1b[20~", 9, true},
      {"\x1b[21~", 10, false}, {"\x1bOQ", 2, true},
  };
  StatusLineShown = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    TypeLocal(c.key + "k");
    EXPECT_EQ(DoorGetKey(), 'k');
    EXPECT_EQ(StatusPage, c.page);
    EXPECT_EQ(StatusLineShown, c.shown);
  }
  EXPECT_EQ(Wire(), "");
}

TEST_F(SysopKeyTest, AltDTogglesSnoopInRemoteModeOnly) {
  StatusLineShown = false;
  StatusPage = 3;
  TypeLocal("\x1b" "dk");
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_FALSE(Snoop);
  EXPECT_FALSE(StatusLineShown);
  // Drawn once although switched off.
  EXPECT_EQ(ScreenAttrAt(1, 24), kStatusAttribute);
  EXPECT_NE(ScreenRowText(25).find("Snoop OFF"), std::string::npos) << ScreenRowText(25);

  TypeLocal("\x1b" "dk");
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_TRUE(Snoop);

  CallerInfo.LocalMode = true;
  TypeLocal("\x1b" "dk");
  EXPECT_EQ(DoorGetKey(), 'k');
  EXPECT_TRUE(Snoop);
}

TEST_F(SysopKeyTest, ALocalKeyComesBeforeAWaitingRemoteOne) {
  Type("r");
  TypeLocal("l");
  ASSERT_TRUE(LocalKeyArrives());
  EXPECT_EQ(DoorGetKey(), 'l');
  EXPECT_EQ(DoorGetKey(), 'r');
}

TEST_F(SysopKeyTest, FunctionKeysDuringALineInputSwitchPagesAndTheNextKeyCounts) {
  StatusLineShown = true;
  TypeLocal("\x1bORx\r");
  EXPECT_EQ(DoorReadLine("", 0, 10), "x");
  EXPECT_EQ(StatusPage, 3);
  EXPECT_NE(ScreenRowText(24).find("Program started on: "), std::string::npos) << ScreenRowText(24);
  TypeLocal("\x1bOPy\r");
  EXPECT_EQ(DoorReadLine("", 0, 10), "y");
  EXPECT_EQ(StatusPage, 1);
}

TEST_F(SysopKeyTest, AFullLineInLocalModeRingsTheLocalBell) {
  CallerInfo.LocalMode = true;
  TypeLocal("ab\r");
  EXPECT_EQ(DoorReadLine("", 0, 1), "a");
  EXPECT_EQ(ScreenBellCount(), 1u);
  CallerInfo.LocalMode = false;
  EXPECT_EQ(Wire(), "");
}

// After the port was given up the console alone shows the call: Alt-D
// keeps Snoop on and a full line rings there.
TEST_F(SysopKeyTest, ASilencedPortLeavesSnoopAndTheBellToTheConsole) {
  SilencePort();
  Type("remote\r");
  TypeLocal("\x1b" "dab\r");
  EXPECT_EQ(DoorReadLine("", 0, 1), "a");
  EXPECT_TRUE(Snoop);
  EXPECT_EQ(ScreenBellCount(), 1u);
  EXPECT_EQ(Wire(), "");
}

TEST_F(SysopKeyTest, InLocalModeTheLineComesFromTheConsole) {
  CallerInfo.LocalMode = true;
  Type("remote\r");
  TypeLocal("Jan\r");
  EXPECT_EQ(DoorReadLine("", 1, 10), "JAN");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "JAN ");
  CallerInfo.LocalMode = false;
  EXPECT_EQ(Wire(), "");
}

}  // namespace
