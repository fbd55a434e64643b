// The sysop's console: the key table, the glyphs, and the real thing on a
// pseudo-terminal whose output is read back through a terminal emulator.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include "platform/console/console.h"
#include "platform/console/console_glyphs.h"
#include "platform/console/console_keys.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"
#include "support/test_support.h"
#include "support/vt_screen.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Tests the sysop's console at two levels: table functions for keys, glyphs and layout are
// compared with expected values, and the live console is run on the slave end of a
// pseudo-terminal. For output, text goes through the Screen calls into screen memory,
// ConsoleRefresh sends it to the tty, Drain reads it from the master and the emulator turns it
// into cells to compare. For input, Type writes to the master and Keys collects what the console
// makes of it. Console, screen memory and break flag are shared by the whole process, so a test
// that reopens in a loop closes and drains first, and resets the screen if it drew.
std::vector<std::uint8_t> Bytes(const ConsoleKeyBytes& key) {
  // The length comes from count, so a key that gives nothing becomes an empty vector and matches
  // the {} cases.
  return std::vector<std::uint8_t>(key.bytes, key.bytes + key.count);
}

// ---- The pure tables ----

TEST(ConsoleKeyTable, KeyCodesGiveThePcKeys) {
  struct Case {
    int key_code;
    std::vector<std::uint8_t> bytes;
  };
  // Keys without a character give two bytes, 0 and then the scan code. F1 to F10 run on without a
  // gap (0x3B + 9 = 0x44), while F11 and F12 sit apart at 0x85 and 0x86. The {} entries must give
  // no bytes at all, not a lone 0.
  const Case cases[] = {
      {KEY_F(1), {0, 0x3B}},   {KEY_F(5), {0, 0x3F}},  {KEY_F(10), {0, 0x44}}, {KEY_F(11), {0, 0x85}},
      {KEY_F(12), {0, 0x86}},  {KEY_UP, {0, 0x48}},    {KEY_DOWN, {0, 0x50}},  {KEY_LEFT, {0, 0x4B}},
      {KEY_RIGHT, {0, 0x4D}},  {KEY_HOME, {0, 0x47}},  {KEY_END, {0, 0x4F}},   {KEY_PPAGE, {0, 0x49}},
      {KEY_NPAGE, {0, 0x51}},  {KEY_IC, {0, 0x52}},    {KEY_DC, {0, 0x53}},    {KEY_BACKSPACE, {8}},
      {KEY_ENTER, {13}},       {KEY_MOUSE, {}},        {KEY_F(30), {}},        {KEY_BTAB, {0, 0x0F}},
      // The keypad's corners and centre type their digits.
      {KEY_A1, {'7'}},         {KEY_A3, {'9'}},        {KEY_B2, {'5'}},        {KEY_C1, {'1'}},
      {KEY_C3, {'3'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(ConsoleMapKeyCode(c.key_code)), c.bytes) << "key code " << c.key_code;
  }
}

TEST(ConsoleKeyTable, TypedCharactersGiveCodePage437) {
  struct Case {
    char32_t code_point;
    std::vector<std::uint8_t> bytes;
  };
  // Return and line feed both end up as 13, and DEL and backspace both as 8. The last two
  // characters have no place in code page 437, so they must vanish and not turn into a substitute.
  const Case cases[] = {
      {U'a', {'a'}},   {U'\r', {13}},   {U'\n', {13}},   {0x7F, {8}},     {8, {8}},     {U'\t', {9}},
      {27, {27}},      {3, {3}},        {U'é', {0x82}},  {U'Ç', {0x80}},  {U'ß', {0xE1}}, {U'─', {0xC4}},
      {U'€', {}},      {U'中', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(ConsoleMapChar(c.code_point)), c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.code_point);
  }
}

TEST(ConsoleKeyTable, AltLettersGiveTheirScanCodes) {
  struct Case {
    char32_t letter;
    std::vector<std::uint8_t> bytes;
  };
  // The codes follow the keyboard rows and not the alphabet: Q is 0x10 and P, nine keys to its
  // right, is 0x19. Both cases of D give 0x20, and a digit or bracket gives nothing.
  const Case cases[] = {
      {U'q', {0, 0x10}}, {U'p', {0, 0x19}}, {U'a', {0, 0x1E}}, {U'd', {0, 0x20}}, {U'D', {0, 0x20}},
      {U'l', {0, 0x26}}, {U'z', {0, 0x2C}}, {U'm', {0, 0x32}}, {U'1', {}},        {U'[', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(ConsoleMapAltChar(c.letter)), c.bytes) << static_cast<char>(c.letter);
  }
}

TEST(ConsoleGlyphs, UnicodeAndAsciiLookAlikes) {
  struct Case {
    std::uint8_t c;
    char32_t unicode;
    char ascii;
  };
  const Case cases[] = {
      {0, U' ', ' '},       {255, U' ', ' '},    {'A', U'A', 'A'},    {0xC4, U'─', '-'}, {0xCD, U'═', '-'},
      {0xB3, U'│', '|'},    {0xBA, U'║', '|'},   {0xDA, U'┌', '+'},   {0xC9, U'╔', '+'}, {0xC5, U'┼', '+'},
      {0xDB, U'█', '#'},    {0xB0, U'░', '#'},   {0xFE, U'■', '#'},   {0x82, U'é', 'e'}, {0x9A, U'Ü', 'U'},
      {0x02, U'☻', 'O'},    {0x10, U'►', '>'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleUnicodeGlyph(c.c), c.unicode) << "byte " << static_cast<int>(c.c);
    EXPECT_EQ(ConsoleAsciiGlyph(c.c), c.ascii) << "byte " << static_cast<int>(c.c);
  }
}

TEST(ConsoleLayout, FewerRowsLetTheTopRowsGo) {
  // The second number is how many top rows are left out: 25 minus the terminal's rows, and not
  // below 0. So 24 rows skip 1, 20 skip 5, and 50 skip none.
  const std::pair<int, int> cases[] = {{25, 0}, {24, 1}, {50, 0}, {20, 5}, {1, 24}};
  for (const auto& [terminal_rows, first] : cases) {
    EXPECT_EQ(ConsoleFirstShownRow(terminal_rows), first) << terminal_rows << " rows";
  }
}

// What stays on the terminal after the end: blank rows at either end left
// out, runs of blank rows between folded to one.
TEST(ConsoleLayout, LastScreenFoldsBlankRows) {
  struct Case {
    std::vector<std::string> rows;
    std::string text;
  };
  const Case cases[] = {
      {{"", "", "a", "", "", "", "b", "c", "", ""}, "a\r\n\r\nb\r\nc\r\n"},
      {{"a", "b"}, "a\r\nb\r\n"},
      {{"", ""}, ""},
      {{"x", "", "y", "", "z"}, "x\r\n\r\ny\r\n\r\nz\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleLastScreenText(c.rows), c.text) << testing::PrintToString(c.rows);
  }
  // The door's closing screen: two lines at the top, the status line at the bottom.
  std::vector<std::string> closing(25);
  closing[0] = "\xe2\x96\xa0 Quendral " + testing_support::kRelease;
  closing[1] = "\xe2\x96\xa0 We keren terug naar DE BBS";
  closing[23] = " Jan de Vries of Utrecht";
  closing[24] = " Security: 100";
  const std::string text = ConsoleLastScreenText(closing);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

// ---- The console on a pseudo-terminal ----

constexpr int kQuietMs = 150;
// Upper bound for a waiting loop. A drain normally ends much sooner, after kQuietMs without a
// byte; this limit is for output that never stops or input that never comes.
constexpr auto kDeadline = std::chrono::seconds(5);

// A terminal emulator that shows what the console sent.
class Emulator : public testing_support::VtScreen {
 public:
  // Same size as the pseudo-terminal made in SetUp, so that a cell position means the same place
  // on both.
  Emulator() : VtScreen(kScreenRows, kScreenColumns) {}
};

int ForegroundIndex(const VTermScreenCell& cell) { return testing_support::VtScreen::ForegroundIndex(cell); }
int BackgroundIndex(const VTermScreenCell& cell) { return testing_support::VtScreen::BackgroundIndex(cell); }

// Compares the four flag words and the control characters field by field. A memcmp of the whole
// structure would also take in padding, and the line speeds are left out of the comparison.
bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal pair 80 x 25; the console opens the slave by name.
class PtyConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    char name[256] = {};
    // The test keeps its own slave descriptor open. That way the master does not see a hang-up
    // when the console closes its side, and the tty's settings can still be read afterwards.
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, &size), 0);
    slave_name_ = name;
    // Taken before the console touches the tty: this is the state that a close, a refusal or a
    // fatal signal has to bring back.
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    ScreenReset();
    SignalClearBreak();
  }
  void TearDown() override {
    // Comes before the descriptors are closed, so the console still has a live tty to restore.
    // Tests that closed it themselves reach this as a second close, which has to do no harm.
    ConsoleClose();
    // A glyph of 0 removes an override, so going through all 256 codes keeps one test's glyphs out
    // of the next.
    for (int c = 0; c < 256; ++c) ConsoleSetGlyph(static_cast<std::uint8_t>(c), 0);
    SignalClearBreak();
    close(slave_);
    // The hang-up test closes the master itself and leaves -1 here, which avoids closing a
    // descriptor number twice.
    if (master_ >= 0) close(master_);
  }

  // Sets the environment before opening the console. The settings live in fixture members so that
  // they last beyond this call; on a repeated Open, emplace destroys the previous ScopedEnv before
  // it builds the new one.
  void Open(const std::string& term, const std::string& locale, bool ctrl_c_breaks = true) {
    term_.emplace("TERM", term);
    locale_.emplace("LC_ALL", locale);
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = ctrl_c_breaks, .local_console = slave_name_, .terminal_type = term});
    ASSERT_FALSE(ConsoleIsHeadless());
    // What the console sends while opening is read and dropped here, so a later Drain returns just
    // what came after and the emulator starts from its own blank screen.
    Drain();
  }

  // Everything the console wrote, read until the line is quiet for a moment.
  std::string Drain() {
    std::string out;
    // The quiet period starts afresh after each chunk, so steady output could hold the loop for
    // ever without this limit.
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd watch{master_, POLLIN, 0};
      // A timeout counts as the end of the output; an error ends the loop as well.
      if (poll(&watch, 1, kQuietMs) <= 0) break;
      char buffer[4096];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  // The emulator keeps its cells between calls, so a partial redraw lands on top of the earlier
  // picture as on a real terminal. The raw bytes are returned too, for tests that look at their
  // number or search for a bell.
  std::string RefreshAndShow() {
    ConsoleRefresh();
    std::string out = Drain();
    emulator_.Feed(out);
    return out;
  }

  // Writing to the master is what a keyboard does to the tty: the console reads these bytes from
  // the slave.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The PC key bytes that arrive within the deadline, waiting on the console's
  // descriptor; stops after `count` bytes or a quiet moment.
  std::vector<std::uint8_t> Keys(std::size_t count) {
    std::vector<std::uint8_t> keys;
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (keys.size() < count && std::chrono::steady_clock::now() < give_up) {
      // Asked before polling, because one key can give two bytes. Once the console has read the
      // sequence for F1 the descriptor is empty, yet 0x3B is still to be fetched after the 0, and
      // a poll would not show it.
      if (ConsoleKeyPressed()) {
        keys.push_back(ConsoleReadKey());
        continue;
      }
      pollfd watch{ConsoleInputFd(), POLLIN, 0};
      // A timeout here merely ends one nap; the loop then asks the console again until count bytes
      // are in or the deadline passes.
      poll(&watch, 1, kQuietMs);
    }
    return keys;
  }

  // True when a key turns up within a quiet moment.
  bool AnotherKeyComes() {
    // The poll is only a wait. The answer comes from ConsoleKeyPressed, which leaves the key
    // unread.
    pollfd watch{ConsoleInputFd(), POLLIN, 0};
    poll(&watch, 1, kQuietMs);
    return ConsoleKeyPressed();
  }

  // Holds -1 when there is no open master, which TearDown checks before closing.
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  termios before_{};
  Emulator emulator_;
  std::optional<ScopedEnv> local_console_;
  std::optional<ScopedEnv> term_;
  std::optional<ScopedEnv> locale_;
};

TEST_F(PtyConsoleTest, DrawsCodePage437AsUnicode) {
  Open("xterm", "C.UTF-8");
  ScreenGotoXY(3, 2);
  ScreenWrite("\xC4\xFE\x82\xDB\xB3\xC9\x9A");
  // Screen memory has two bytes for a cell, the character first, so offsets 0 and 2 are the
  // characters of columns 1 and 2 on the top row.
  VideoBase()[0] = 0;
  VideoBase()[2] = 255;
  // The two writes above went straight into memory and round the Screen calls, so the change has
  // to be announced by hand.
  ScreenMarkChanged();
  RefreshAndShow();
  const char32_t expected[] = {U'─', U'■', U'é', U'█', U'│', U'╔', U'Ü'};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(emulator_.Cell(2, 3 + i).chars[0], static_cast<uint32_t>(expected[i])) << "column " << 3 + i;
  }
  // Characters 0 and 255 show as blanks (the emulator keeps an erased cell as 0).
  for (int column : {1, 2}) {
    uint32_t shown = emulator_.Cell(1, column).chars[0];
    EXPECT_TRUE(shown == 0 || shown == ' ') << "column " << column << " shows " << shown;
  }
  // Cursor counts from 0 while ScreenGotoXY and Cell count from 1. Seven characters from column 3
  // leave the cursor at column 10 of row 2, here 9 and 1.
  EXPECT_EQ(emulator_.Cursor().row, 1);
  EXPECT_EQ(emulator_.Cursor().col, 9);
}

// Outside UTF-8 the box characters come from the terminal's line-drawing
// set when it has one, otherwise from ASCII look-alikes; never a byte beyond ASCII.
TEST_F(PtyConsoleTest, DrawsLineDrawingOrAsciiLookAlikesOutsideUtf8) {
  struct Case {
    const char* term;
    std::u32string shown;
  };
  // xterm's set has no block; xterm-r5 has no line drawing at all.
  const Case cases[] = {{"xterm", U"┌─│#e"}, {"xterm-r5", U"+-|#e"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    // Wipes the previous terminal type's picture, so that a cell left over from it cannot pass for
    // one drawn now.
    emulator_.Reset();
    Open(c.term, "C");
    EXPECT_FALSE(ConsoleCanDrawGlyphs());
    ScreenWrite("\xDA\xC4\xB3\xDB\x82");
    std::string out = RefreshAndShow();
    // Plain char may be signed, and then a byte such as 0xC4 would be negative and pass the
    // comparison; the cast prevents that.
    for (char byte : out) ASSERT_LT(static_cast<unsigned char>(byte), 0x80u) << "no bytes beyond ASCII";
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(emulator_.Cell(1, 1 + i).chars[0], static_cast<uint32_t>(c.shown[i])) << "column " << 1 + i;
    }
    ConsoleClose();
    // Takes the closing sequences off the line before the next case starts.
    Drain();
    // The next case writes without placing the cursor first, so it relies on the screen being
    // blank and the cursor back at the top left.
    ScreenReset();
  }
}

TEST_F(PtyConsoleTest, DrawsColoursAndBlink) {
  struct Case {
    const char* term;
    int yellow_index;  // bright yellow: its own colour, or brown drawn bold
    bool bold;
  };
  // With 256 colours a bright colour has an index of its own, 8 above the dark one. Plain xterm
  // has eight, so the bright half is shown as the dark colour in bold.
  const Case cases[] = {{"xterm-256color", 11, false}, {"xterm", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    Open(c.term, "C.UTF-8");
    // The low four bits are the foreground, the next three the background and the top bit is
    // blink. 0x1E is yellow (14) on blue (1). The PC and the terminal number red and blue the
    // other way round, so blue is expected as 4 and yellow as 3 + 8 = 11.
    ScreenSetTextAttr(0x1E);
    ScreenWrite("Y");
    // 0x9E is 0x1E with the top bit set: the same colours, now blinking.
    ScreenSetTextAttr(0x9E);
    ScreenWrite("B");
    // Light green (10) on red (4). Green has the same number in both schemes, while red turns from
    // 4 into 1.
    ScreenSetTextAttr(0x4A);
    ScreenWrite("G");
    ScreenSetTextAttr(0x07);
    ScreenWrite("n");
    ScreenSetTextAttr(0x08);
    ScreenWrite("d");
    RefreshAndShow();
    VTermScreenCell yellow = emulator_.Cell(1, 1);
    EXPECT_EQ(ForegroundIndex(yellow), c.yellow_index);
    EXPECT_EQ(BackgroundIndex(yellow), 4);
    EXPECT_EQ(yellow.attrs.bold != 0, c.bold);
    EXPECT_EQ(yellow.attrs.blink, 0u);
    VTermScreenCell blinking = emulator_.Cell(1, 2);
    EXPECT_EQ(ForegroundIndex(blinking), c.yellow_index);
    EXPECT_EQ(blinking.attrs.blink, 1u);
    VTermScreenCell green = emulator_.Cell(1, 3);
    EXPECT_EQ(ForegroundIndex(green), c.bold ? 2 : 10);
    EXPECT_EQ(BackgroundIndex(green), 1);
    VTermScreenCell normal = emulator_.Cell(1, 4);
    EXPECT_EQ(ForegroundIndex(normal), 7);
    EXPECT_EQ(BackgroundIndex(normal), 0);
    EXPECT_EQ(normal.attrs.bold, 0u);
    VTermScreenCell dark_grey = emulator_.Cell(1, 5);
    EXPECT_EQ(dark_grey.chars[0], static_cast<uint32_t>('d'));
    // Dark grey is bright black: index 8 where there are sixteen colours or more, otherwise black
    // in bold, which is why the bold flag is checked too.
    EXPECT_EQ(ForegroundIndex(dark_grey), c.bold ? 0 : 8);
    EXPECT_EQ(BackgroundIndex(dark_grey), 0);
    EXPECT_EQ(dark_grey.attrs.bold != 0, c.bold);
    ConsoleClose();
    Drain();
    ScreenReset();
  }
}

TEST_F(PtyConsoleTest, RedrawsOnlyWhatChanged) {
  Open("xterm", "C.UTF-8");
  for (int row = 1; row <= kScreenRows; ++row) {
    // Attributes run from 0x11 to 0x29 and letters from B to Z, so no two rows are alike and none
    // can be taken for another.
    ScreenSetTextAttr(static_cast<std::uint8_t>(0x10 + row));
    ScreenGotoXY(1, row);
    // One column short of the full width, so the text does not have to wrap, on the bottom row
    // either.
    ScreenWrite(std::string(kScreenColumns - 1, static_cast<char>('A' + row)));
  }
  ScreenGotoXY(1, 1);
  ScreenSetTextAttr(0x07);
  ScreenWrite("Hallo");
  std::string first = RefreshAndShow();
  // The text alone is 25 times 79, or 1975 characters; more than that shows that the whole screen
  // went out.
  EXPECT_GT(first.size(), static_cast<std::size_t>(kScreenRows * (kScreenColumns - 1)));
  EXPECT_EQ(RefreshAndShow(), "") << "nothing changed, nothing sent";
  ScreenGotoXY(40, 12);
  ScreenWrite("x");
  std::string small = RefreshAndShow();
  EXPECT_LT(small.size(), 64u) << "one cell and the cursor, not the screen";
  EXPECT_EQ(emulator_.Cell(12, 40).chars[0], static_cast<uint32_t>('x'));
  EXPECT_EQ(emulator_.Cell(1, 1).chars[0], static_cast<uint32_t>('H'));
}

TEST_F(PtyConsoleTest, BellRingsOncePerRefresh) {
  Open("xterm", "C.UTF-8");
  // Gets the first full drawing out of the way, so that the next refresh has just the bell to
  // send.
  RefreshAndShow();
  ScreenWriteChar(7);
  EXPECT_NE(RefreshAndShow().find('\a'), std::string::npos);
  // The bell is an event and not part of the picture: the refresh that sent it must have used it
  // up.
  EXPECT_EQ(RefreshAndShow().find('\a'), std::string::npos);
}

TEST_F(PtyConsoleTest, OverriddenGlyphsAndTheirRestore) {
  Open("xterm", "C.UTF-8");
  EXPECT_TRUE(ConsoleCanDrawGlyphs());
  ScreenWrite("\x02\x91\x92");
  RefreshAndShow();
  EXPECT_EQ(emulator_.Cell(1, 1).chars[0], static_cast<uint32_t>(U'☻'));
  ConsoleSetGlyph(2, U'©');
  ConsoleSetGlyph(0x91, U'ᵀ');
  ConsoleSetGlyph(0x92, U'ᴹ');
  // No text was written since the last refresh, so the new glyphs appear only if setting a glyph
  // makes the cells that use it be drawn again.
  RefreshAndShow();
  EXPECT_EQ(emulator_.Cell(1, 1).chars[0], static_cast<uint32_t>(U'©'));
  EXPECT_EQ(emulator_.Cell(1, 2).chars[0], static_cast<uint32_t>(U'ᵀ'));
  EXPECT_EQ(emulator_.Cell(1, 3).chars[0], static_cast<uint32_t>(U'ᴹ'));
  // Brings back the glyph from the table. The other two overrides stay until TearDown clears them.
  ConsoleSetGlyph(2, 0);
  RefreshAndShow();
  EXPECT_EQ(emulator_.Cell(1, 1).chars[0], static_cast<uint32_t>(U'☻'));
}

TEST_F(PtyConsoleTest, TypedKeysArriveAsThePcKeyboardGivesThem) {
  // With breaks on, Ctrl-C would raise the break flag and the case that expects a 3 would get no
  // key.
  Open("xterm", "C.UTF-8", /*ctrl_c_breaks=*/false);
  struct Case {
    const char* typed;
    std::vector<std::uint8_t> keys;
  };
  // The literal for Alt-D is split because a hex escape takes in every hex digit that follows, d
  // included. In the last case the euro sign has no code page 437 byte, so just the x behind it
  // arrives.
  const Case cases[] = {
      {"\x1bOP", {0, 0x3B}},      {"\x1b[21~", {0, 0x44}},  {"\x1b[24~", {0, 0x86}}, {"\x1bOA", {0, 0x48}},
      {"\x1bOD", {0, 0x4B}},      {"\x1b[6~", {0, 0x51}},   {"\x1b[3~", {0, 0x53}},  {"\x1b" "d", {0, 0x20}},
      {"\x1bQ", {0, 0x10}},       {"\xc3\xa9", {0x82}},     {"\r", {13}},            {"\x7f", {8}},
      {"\x08", {8}},              {"\t", {9}},              {"\x03", {3}},           {"\x1b", {27}},
      {"\xe2\x82\xac" "x", {'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    Type(c.typed);
    EXPECT_EQ(Keys(c.keys.size()), c.keys);
    // Catches a sequence that was taken apart, where the right bytes would be followed by stray
    // letters.
    EXPECT_FALSE(AnotherKeyComes());
  }
}

// The terminal's replies through the console's own input path, under each
// terminal type the console knows keys of: each whole, and split at every
// byte with a gap there, the rest written only once the console has waited
// its ESC time-out and given up (so the gap is as long as any). Between two
// typed keys, only those two arrive. A lone ESC and a gap is the Escape
// key, so that split is left out.
struct TerminalReply {
  const char* name;
  std::string bytes;
  const char* locale = "C.UTF-8";
};

class PtyConsoleReplyTest : public PtyConsoleTest,
                            public ::testing::WithParamInterface<std::tuple<TerminalReply, const char*>> {
 protected:
  // Waits until the console's descriptor has something, then lets it take
  // it (and wait its time-out when it ends in an unfinished sequence).
  void TakeWhatCame() {
    pollfd watch{ConsoleInputFd(), POLLIN, 0};
    poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count()));
    ConsoleKeyPressed();
  }
  // The keys up to and with the "b" that ends the typing.
  std::vector<std::uint8_t> KeysThroughB() {
    std::vector<std::uint8_t> keys;
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while ((keys.empty() || keys.back() != 'b') && std::chrono::steady_clock::now() < give_up) {
      if (ConsoleKeyPressed()) {
        keys.push_back(ConsoleReadKey());
        continue;
      }
      pollfd watch{ConsoleInputFd(), POLLIN, 0};
      poll(&watch, 1, kQuietMs);
    }
    return keys;
  }
};

TEST_P(PtyConsoleReplyTest, TypesNothingWholeOrSplitWithAGap) {
  const TerminalReply& reply = std::get<0>(GetParam());
  Open(std::get<1>(GetParam()), reply.locale, /*ctrl_c_breaks=*/false);
  const std::vector<std::uint8_t> typed = {'a', 'b'};
  Type("a" + reply.bytes + "b");
  EXPECT_EQ(KeysThroughB(), typed) << "whole";
  for (std::size_t at = 1; at < reply.bytes.size(); ++at) {
    if (at == 1 && reply.bytes[0] == '\x1b') continue;
    Type("a" + reply.bytes.substr(0, at));
    TakeWhatCame();
    Type(reply.bytes.substr(at) + "b");
    EXPECT_EQ(KeysThroughB(), typed) << "split at " << at << " with a gap";
  }
  EXPECT_FALSE(AnotherKeyComes());
}

const TerminalReply kTerminalReplies[] = {
    {"DA1", "\x1b[?62;22c"},
    {"DA2", "\x1b[>41;380;0c"},
    {"DECRPM", "\x1b[?2004;2$y"},
    {"CPR", "\x1b[12;40R"},
    {"OSC4_BEL", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"OSC10_ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"OSC11_C1_ST", "\x1b]11;rgb:0000/0000/0000\xc2\x9c"},
    {"DECRQSS", "\x1bP1$r0;1m\x1b\\"},
    {"XTVERSION", "\x1bP>|xterm(380)\x1b\\"},
    {"KittyKeyboard", "\x1b[?1u"},
    {"FocusIn", "\x1b[I"},
    {"SgrMouse", "\x1b[<0;10;5M"},
    {"X10Mouse", "\x1b[M !!"},
    {"EightBitCsi", "\x9b?2004;2$y", "C"},
    {"EightBitOsc", "\x9d" "11;rgb:0000/0000/0000\x9c", "C"},
    {"EightBitDcs", "\x90>|xterm(380)\x9c", "C"},
};

INSTANTIATE_TEST_SUITE_P(
    Replies, PtyConsoleReplyTest,
    ::testing::Combine(::testing::ValuesIn(kTerminalReplies),
                       ::testing::Values("xterm", "xterm-256color", "screen", "tmux", "rxvt-unicode", "linux", "vt100",
                                         "vt220")),
    [](const ::testing::TestParamInfo<std::tuple<TerminalReply, const char*>>& reply_info) {
      std::string name = std::string(std::get<0>(reply_info.param).name) + "_" + std::get<1>(reply_info.param);
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// The keypad under each terminal type, in application mode (which the
// console switches on where the type has it) and in normal mode: digits,
// whatever the terminal's description calls its keypad keys.
TEST_F(PtyConsoleTest, KeypadTypesItsCharactersUnderEveryTerminalType) {
  // In application mode the keypad sends ESC O and a letter: p to y stand for 0 to 9, n for the
  // point and M for Enter. The order here is 7 8 9, 4 5 6, 1 2 3, 0, point, Enter, as in the plain
  // string below.
  const std::string application = "\x1bOw\x1bOx\x1bOy\x1bOt\x1bOu\x1bOv\x1bOq\x1bOr\x1bOs\x1bOp\x1bOn\x1bOM";
  const std::string normal = "7894561230.\r";
  const std::vector<std::uint8_t> typed = {'7', '8', '9', '4', '5', '6', '1', '2', '3', '0', '.', 13};
  for (const char* term : {"xterm", "xterm-256color", "rxvt-unicode", "screen", "tmux", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    Open(term, "C.UTF-8");
    for (const std::string& keys : {application, normal}) {
      Type(keys);
      EXPECT_EQ(Keys(typed.size()), typed);
      EXPECT_FALSE(AnotherKeyComes());
    }
    ConsoleClose();
    Drain();
  }
}

// A pane shrunk and grown back to its size has lost cells the console
// drew: after any resize everything is drawn again, status rows included.
TEST_F(PtyConsoleTest, EverythingIsDrawnAgainAfterAResizeBounce) {
  Open("xterm", "C.UTF-8");
  for (int row = 1; row <= kScreenRows; ++row) {
    ScreenGotoXY(1, row);
    ScreenWrite("row " + std::to_string(row));
  }
  ScreenGotoXY(1, 1);
  RefreshAndShow();
  ASSERT_EQ(emulator_.Text(25, 1, 6), "row 25");
  // Both changes come before the next refresh, so by then the size is what it was at the first
  // drawing. Comparing sizes would show nothing; the console has to act on the resize signal
  // itself.
  for (const std::pair<unsigned short, unsigned short> size : {std::pair{20, 60}, std::pair{25, 80}}) {
    winsize change{};
    change.ws_row = size.first;
    change.ws_col = size.second;
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &change), 0);
    raise(SIGWINCH);  // the console's tty is not this process's own: no signal comes by itself
  }
  emulator_.Reset();  // what the terminal kept of the old cells
  RefreshAndShow();
  for (int row : {1, 21, 24, 25}) {
    // Padded and cut to six characters because row 1 has one digit: "row 1 " against "row 21".
    EXPECT_EQ(emulator_.Text(row, 1, 6), ("row " + std::to_string(row) + "  ").substr(0, 6)) << "row " << row;
  }
  // Once the size has settled, everything once more, and then nothing.
  emulator_.Reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RefreshAndShow();
  EXPECT_EQ(emulator_.Text(25, 1, 6), "row 25");
  EXPECT_EQ(RefreshAndShow(), "");
}

// A notice for the sysop: over the right end of the last row on a terminal
// of 25 rows, below the screen on a taller one; never in the screen memory,
// and the cells under it come back when its time is up.
TEST_F(PtyConsoleTest, ANoticeShowsOverTheLastRowOrBelowTheScreenAndGoes) {
  Open("xterm", "C.UTF-8");
  ScreenGotoXY(1, 25);
  ScreenWrite("Security: 100  Time : 44 Min" + std::string(30, ' ') + "Quendral");
  ScreenGotoXY(1, 1);
  std::array<std::uint8_t, kScreenBytes> cells{};
  std::copy(VideoBase(), VideoBase() + kScreenBytes, cells.begin());
  RefreshAndShow();
  ConsoleShowNotice("vorn-watch: sysop watches", 60000);
  RefreshAndShow();
  EXPECT_EQ(emulator_.Text(25, 1, 28), "Security: 100  Time : 44 Min");
  EXPECT_EQ(emulator_.Text(25, 54, 27), " vorn-watch: sysop watches ");
  EXPECT_TRUE(emulator_.Cell(25, 60).attrs.reverse);
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), VideoBase())) << "the notice went into the screen memory";
  // A notice whose time is up (none at all here) gives the cells back.
  ConsoleShowNotice("gone", 0);
  RefreshAndShow();
  EXPECT_EQ(emulator_.Text(25, 54, 27), std::string(5, ' ') + "Quendral" + std::string(14, ' '));
  EXPECT_EQ(RefreshAndShow(), "");
  ConsoleClose();
  Drain();

  winsize tall{};
  tall.ws_row = kScreenRows + 5;
  tall.ws_col = kScreenColumns;
  ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &tall), 0);
  Open("xterm", "C.UTF-8");
  testing_support::VtScreen screen(kScreenRows + 5, kScreenColumns);
  ConsoleRefresh();
  ConsoleShowNotice("vorn-watch: sysop stopped watching", 60000);
  ConsoleRefresh();
  screen.Feed(Drain());
  EXPECT_EQ(screen.Text(25, 59, 8), "Quendral");
  EXPECT_EQ(screen.Text(26, 1, 36), " vorn-watch: sysop stopped watching ");
  ConsoleShowNotice("x", 0);
  ConsoleRefresh();
  screen.Feed(Drain());
  EXPECT_EQ(screen.Text(26, 1, 36), std::string(36, ' '));
}

// A tty LOCAL_CONSOLE names is the sysop's screen even when standard input
// and output are a terminal; one that cannot be opened leaves the door on
// its own terminal, and why is kept for the log.
TEST_F(PtyConsoleTest, ANamedTtyComesBeforeStandardInputAndOutput) {
  int own_master = -1;
  int own_slave = -1;
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  ASSERT_EQ(openpty(&own_master, &own_slave, nullptr, nullptr, &size), 0);
  struct Case {
    std::string local_console;
    bool on_named;
  };
  const Case cases[] = {{slave_name_, true}, {"/nonexistent/tty", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local_console);
    // A child is used because its standard input and output are replaced, and its exit status
    // brings the result back.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Ends a child that hangs, so that it cannot outlive the test for long.
      alarm(10);
      dup2(own_slave, STDIN_FILENO);
      dup2(own_slave, STDOUT_FILENO);
      ConsoleOpen(ConsoleOptions{
          .stdio_is_port = false, .ctrl_c_breaks = true, .local_console = c.local_console, .terminal_type = "xterm"});
      // Exit status 3 means no console at all, 4 that it drew but kept an error for the named tty,
      // and 0 that it drew without one. _exit is used so that the child does not run the exit
      // handlers it inherited from the test program.
      if (ConsoleIsHeadless()) _exit(3);
      ScreenWrite("drawn here");
      ConsoleRefresh();
      const bool error_kept = !ConsoleWhyHeadless().local_console_error.empty();
      ConsoleClose();
      _exit(error_kept ? 4 : 0);
    }
    std::string named;
    std::string own;
    int status = 0;
    auto give_up = std::chrono::steady_clock::now() + kDeadline;
    pid_t done = 0;
    // Reads both masters a chunk at a time and tells whether anything came. It runs while the
    // child is alive, since a full pseudo-terminal buffer would block the child's writes.
    auto read_both = [&] {
      bool any = false;
      for (auto [fd, out] : {std::pair{master_, &named}, std::pair{own_master, &own}}) {
        pollfd watch{fd, POLLIN, 0};
        if (poll(&watch, 1, 20) > 0) {
          char buffer[4096];
          const ssize_t got = read(fd, buffer, sizeof buffer);
          if (got > 0) out->append(buffer, static_cast<std::size_t>(got));
          any = any || got > 0;
        }
      }
      return any;
    };
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) read_both();
    // Bytes may still be waiting after the child has ended, so reading goes on until both lines
    // are quiet.
    while (read_both()) {
    }
    // If the deadline passed first, waitpid last returned 0 and this fails.
    ASSERT_EQ(done, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.on_named ? 0 : 4);
    // Together with the next check this asks for the text on exactly one of the two terminals.
    EXPECT_EQ(named.find("drawn here") != std::string::npos, c.on_named);
    EXPECT_EQ(own.find("drawn here") != std::string::npos, !c.on_named);
    ScreenReset();
  }
  close(own_slave);
  close(own_master);
}

TEST_F(PtyConsoleTest, KeyPressedConsumesNothing) {
  Open("xterm", "C.UTF-8");
  Type("a");
  auto give_up = std::chrono::steady_clock::now() + kDeadline;
  // The byte needs a moment to get from the master to the console, so the checks below start once
  // it has arrived.
  while (!ConsoleKeyPressed() && std::chrono::steady_clock::now() < give_up) {
    pollfd watch{ConsoleInputFd(), POLLIN, 0};
    poll(&watch, 1, kQuietMs);
  }
  EXPECT_TRUE(ConsoleKeyPressed());
  // Asked twice on purpose: had the first call taken the key, this one would find none.
  EXPECT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_FALSE(ConsoleKeyPressed());
}

TEST_F(PtyConsoleTest, CtrlCRaisesTheBreakFlag) {
  Open("xterm", "C.UTF-8", /*ctrl_c_breaks=*/true);
  Type("\x03z");
  // The z was typed after the Ctrl-C and is still the first key read, so the 3 went to the break
  // flag and not into the key stream.
  EXPECT_EQ(Keys(1), std::vector<std::uint8_t>{'z'});
  EXPECT_TRUE(SignalBreakPending());
  SignalClearBreak();
}

// A watcher's terminal marks pastes: the detach key typed ends the
// watching and takes no key after it; inside a paste it is an ordinary key.
TEST_F(PtyConsoleTest, ThePastedDetachKeyIsAKeyTheTypedOneDetaches) {
  term_.emplace("TERM", "xterm");
  locale_.emplace("LC_ALL", "C.UTF-8");
  ConsoleOpen(ConsoleOptions{.stdio_is_port = true,
                             .ctrl_c_breaks = false,
                             .local_console = slave_name_,
                             .terminal_type = "xterm",
                             .bracketed_paste = true,
                             .detach_key = 0x1D});
  ASSERT_FALSE(ConsoleIsHeadless());
  EXPECT_NE(Drain().find("\x1b[?2004h"), std::string::npos) << "the terminal is asked to mark pastes";
  Type("\x1b[200~a\x1d" "b\x1b[201~");
  EXPECT_EQ(Keys(3), (std::vector<std::uint8_t>{'a', 0x1D, 'b'}));
  EXPECT_FALSE(ConsoleDetachRequested());
  Type("c\x1d" "d");
  EXPECT_EQ(Keys(2), std::vector<std::uint8_t>{'c'});
  EXPECT_TRUE(ConsoleDetachRequested());
  ConsoleClose();
  EXPECT_NE(Drain().find("\x1b[?2004l"), std::string::npos) << "and to stop at the end";
}

TEST_F(PtyConsoleTest, CloseRestoresTheTerminalAndOpenWorksAgain) {
  Open("xterm", "C.UTF-8");
  termios raw_mode{};
  ASSERT_EQ(tcgetattr(slave_, &raw_mode), 0);
  EXPECT_FALSE(SameTermios(raw_mode, before_)) << "the console puts the tty in raw mode";
  ConsoleClose();
  Drain();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameTermios(after, before_));
  // A second close must leave the console headless and do nothing worse.
  ConsoleClose();
  EXPECT_TRUE(ConsoleIsHeadless());

  Open("xterm", "C.UTF-8");
  ScreenWrite("again");
  RefreshAndShow();
  EXPECT_EQ(emulator_.Cell(1, 1).chars[0], static_cast<uint32_t>('a'));
  Type("k");
  EXPECT_EQ(Keys(1), std::vector<std::uint8_t>{'k'});
}

TEST_F(PtyConsoleTest, HungUpTerminalGivesEnterInsteadOfWaitingForever) {
  Open("xterm", "C.UTF-8");
  // This is the one open master, so closing it hangs up the terminal under the console.
  close(master_);
  master_ = -1;
  alarm(10);  // a wait that never ends kills the test instead of hanging it
  // With the terminal gone the read must still return, and it gives Enter; from then on there is
  // no descriptor to wait on.
  EXPECT_EQ(ConsoleReadKey(), 13);
  alarm(0);
  EXPECT_EQ(ConsoleInputFd(), -1);
  EXPECT_FALSE(ConsoleKeyPressed());
}

// A terminal that cannot place the cursor, or one too small for the screen,
// is not used: the console runs headless and says why.
TEST_F(PtyConsoleTest, UnusableTerminalsRunHeadless) {
  struct Case {
    const char* term;
    unsigned short rows;
    unsigned short columns;
    ConsoleRefusal refusal;
  };
  // The limits are 24 rows and 80 columns: 23 rows or 79 columns are refused, while 24 rows are
  // accepted although the screen has 25.
  const Case cases[] = {
      {"dumb", 25, 80, ConsoleRefusal::kCannotAddressCursor},
      {"no-such-terminal-here", 25, 80, ConsoleRefusal::kCannotAddressCursor},
      {"xterm", 23, 80, ConsoleRefusal::kTooSmall},
      {"xterm", 25, 79, ConsoleRefusal::kTooSmall},
      {"xterm", 24, 80, ConsoleRefusal::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    winsize size{};
    size.ws_row = c.rows;
    size.ws_col = c.columns;
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &size), 0);
    ScopedEnv term("TERM", c.term);
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    // Opened directly and not through Open, which insists on a console that is not headless.
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = slave_name_, .terminal_type = c.term});
    EXPECT_EQ(ConsoleIsHeadless(), c.refusal != ConsoleRefusal::kNone);
    EXPECT_EQ(ConsoleWhyHeadless().refusal, c.refusal);
    if (c.refusal != ConsoleRefusal::kNone) {
      EXPECT_EQ(ConsoleWhyHeadless().terminal_type, c.term);
      EXPECT_EQ(ConsoleInputFd(), -1);
    }
    if (c.refusal == ConsoleRefusal::kTooSmall) {
      EXPECT_EQ(ConsoleWhyHeadless().found_rows, c.rows);
      EXPECT_EQ(ConsoleWhyHeadless().found_columns, c.columns);
    }
    if (c.refusal == ConsoleRefusal::kNone) {
      // Row 1 gives way on 24 rows: the status line's two rows stay in view.
      ScreenGotoXY(1, 1);
      ScreenWrite("row 1");
      ScreenGotoXY(1, 2);
      ScreenWrite("row 2");
      ScreenGotoXY(1, 25);
      ScreenWrite("row 25");
      ScreenGotoXY(3, 24);
      RefreshAndShow();
      EXPECT_EQ(emulator_.Text(1, 1, 6), "row 2 ");
      EXPECT_EQ(emulator_.Text(24, 1, 6), "row 25");
      // Screen row 24 is shown one row higher because row 1 is left out: terminal row 23, or 22
      // counted from 0. Column 3 becomes 2 in the same way.
      EXPECT_EQ(emulator_.Cursor().row, 22);
      EXPECT_EQ(emulator_.Cursor().col, 2);
    }
    ConsoleClose();
    Drain();
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    // Holds for the refused terminals as well: looking at one must not leave its settings changed.
    EXPECT_TRUE(SameTermios(after, before_));
    ScreenReset();
  }
}

// The console's type: LOCAL_CONSOLE_TERM before TERM, xterm without either.
TEST_F(PtyConsoleTest, TerminalTypeFromLocalConsoleTermThenTermThenXterm) {
  struct Case {
    const char* local_console_term;
    const char* term;
    bool headless;
  };
  // The dumb type always ends headless and xterm does not, so the outcome tells which variable was
  // used. In the last case LOCAL_CONSOLE_TERM is set but empty, and TERM has to be used as if it
  // were unset.
  const Case cases[] = {
      {"xterm", "dumb", false}, {"dumb", "xterm", true}, {nullptr, "dumb", true}, {nullptr, nullptr, false},
      {"", "xterm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local_console_term ? c.local_console_term : "(unset)") + " / " +
                 (c.term ? c.term : "(unset)"));
    ScopedEnv local_console("LOCAL_CONSOLE", slave_name_);
    // Keeps unset and empty apart: a null pointer becomes no value, while "" stays a value of
    // length zero.
    auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
    ScopedEnv local_term("LOCAL_CONSOLE_TERM", value(c.local_console_term));
    ScopedEnv term("TERM", value(c.term));
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    ConsoleOptions options = ConsoleOptionsFromEnvironment();
    // Keeps the standard input and output of the test program itself from being considered as a
    // console.
    options.stdio_is_port = true;
    ConsoleOpen(options);
    EXPECT_EQ(ConsoleIsHeadless(), c.headless);
    ConsoleClose();
    Drain();
  }
}

// A locale counts as named when LC_ALL, LC_CTYPE or LANG is set and not empty.
TEST(ConsoleOptionsTest, LocaleNamedByAnyOfTheThreeVariables) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool named;
  };
  // The last case has an empty LC_ALL in front of a LANG that is set: an empty variable must not
  // hide a later one.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false}, {"", "", "", false},          {"C", nullptr, nullptr, true},
      {nullptr, "C.UTF-8", nullptr, true}, {nullptr, nullptr, "nl_NL", true}, {"", nullptr, "C", true},
  };
  auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "(unset)") + " / " + (c.lc_ctype ? c.lc_ctype : "(unset)") +
                 " / " + (c.lang ? c.lang : "(unset)"));
    // All three are set or cleared in every case, since the environment the tests run in may name
    // a locale of its own.
    ScopedEnv lc_all("LC_ALL", value(c.lc_all));
    ScopedEnv lc_ctype("LC_CTYPE", value(c.lc_ctype));
    ScopedEnv lang("LANG", value(c.lang));
    EXPECT_EQ(ConsoleOptionsFromEnvironment().locale_named, c.named);
  }
}

TEST_F(PtyConsoleTest, FatalSignalRestoresTheTerminal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    setenv("TERM", "xterm", 1);
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = slave_name_, .terminal_type = "xterm"});
    if (ConsoleIsHeadless()) _exit(3);
    ConsoleRefresh();
    // Dies with the console open and no call to ConsoleClose, so restoring the tty is left to the
    // handling of the signal.
    abort();
  }
  int status = 0;
  auto give_up = std::chrono::steady_clock::now() + kDeadline;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
    // Reading keeps the child from blocking on a full line, and its quiet period paces the loop.
    Drain();
  }
  if (done == 0) {
    kill(child, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitpid(child, &status, 0);
    FAIL() << "the child did not end";
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  // Restoring the terminal must not swallow the signal: the child still has to end by SIGABRT.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameTermios(after, before_));
}

TEST(ConsoleHeadless, NoTerminalMeansHeadless) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "plain", "x");
  // Three ways to have no terminal: the word none, a path that does not exist, and a file that can
  // be opened but is not a tty.
  const std::string cases[] = {"none", (dir.path() / "missing").string(), (dir.path() / "plain").string()};
  for (const std::string& local_console : cases) {
    SCOPED_TRACE(local_console);
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = local_console, .terminal_type = "xterm"});
    EXPECT_TRUE(ConsoleIsHeadless());
    EXPECT_EQ(ConsoleInputFd(), -1);
    EXPECT_FALSE(ConsoleCanDrawGlyphs());
    EXPECT_FALSE(ConsoleKeyPressed());
    // Without a terminal a read gives Enter at once instead of waiting for a key that cannot come.
    EXPECT_EQ(ConsoleReadKey(), 13);
    ScreenWrite("still in memory");
    ConsoleRefresh();
    // Screen memory works without a console: the text is there although the refresh had nowhere to
    // send it.
    EXPECT_EQ(VideoBase()[0], 's');
    ConsoleClose();
    ScreenReset();
  }
}

}  // namespace
