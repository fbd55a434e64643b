// The keys of every kind of caller's terminal, typed on a real socket pair,
// whole and split across the door's reads, against the answer kept and the
// bytes echoed; on a code page 437 line and on a UTF-8 one.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <thread>
#include <vector>

#include "platform/dos/ascii.h"
#include "platform/line/cp437_utf8.h"
#include "support/terminal_wire.h"
#include "support/vt_screen.h"
#include "terminal/input.h"

namespace {

enum class Lines { kBoth, kCp437, kUtf8 };

struct KeyCase {
  const char* name;
  Lines lines;
  std::string typed;
  std::string answer;  // code page 437
  std::string echo;    // code page 437 as the door sends it, before any UTF-8
};

const KeyCase kKeyCases[] = {
    // Enter, as each kind of terminal sends it.
    {"CR", Lines::kBoth, "ab\r", "ab", "ab\r\n"},
    {"CR LF", Lines::kBoth, "ab\r\n", "ab", "ab\r\n"},
    {"LF", Lines::kBoth, "ab\n", "ab", "ab\r\n"},
    // xterm (and xterm.js in a browser): CSI and, in application mode, SS3.
    {"xterm arrows", Lines::kBoth, "ab\x1b[D\x1b[Cc\r", "abc", "abc\r\n"},
    {"xterm arrows SS3", Lines::kBoth, "ab\x1bOD\x1bOAc\r", "abc", "abc\r\n"},
    {"xterm Home End", Lines::kBoth, "a\x1b[H\x1b[F\x1bOH\x1bOFb\r", "ab", "ab\r\n"},
    {"xterm Delete Insert", Lines::kBoth, "a\x1b[3~\x1b[2~b\r", "ab", "ab\r\n"},
    {"xterm PgUp PgDn", Lines::kBoth, "a\x1b[5~\x1b[6~b\r", "ab", "ab\r\n"},
    {"xterm F1 F5 F12", Lines::kBoth, "a\x1bOP\x1b[15~\x1b[24~b\r", "ab", "ab\r\n"},
    {"xterm with modifiers", Lines::kBoth, "a\x1b[1;5D\x1b[1;2P\x1bO2Qb\r", "ab", "ab\r\n"},
    // SyncTERM and other ANSI-BBS terminals; Delete sends DEL, an erase.
    {"ANSI-BBS End Insert", Lines::kBoth, "a\x1b[K\x1b[@b\r", "ab", "ab\r\n"},
    {"ANSI-BBS PgUp PgDn F5", Lines::kBoth, "a\x1b[V\x1b[U\x1bOtb\r", "ab", "ab\r\n"},
    {"ANSI-BBS Delete", Lines::kBoth, "abc\x7f\r", "ab", "abc\b \b\r\n"},
    // VT100 and VT220; the Linux console's F1.
    {"VT100 cursor and PF1", Lines::kBoth, "a\x1bOA\x1bOPb\r", "ab", "ab\r\n"},
    {"VT220 F6", Lines::kBoth, "a\x1b[17~b\r", "ab", "ab\r\n"},
    {"Linux console F1", Lines::kBoth, "a\x1b[[Ab\r", "ab", "ab\r\n"},
    // A lone ESC keeps its meaning: no text.
    {"lone ESC, then a letter", Lines::kBoth, "a\x1bxb\r", "axb", "axb\r\n"},
    {"lone ESC before Enter", Lines::kBoth, "a\x1b\r", "a", "a\r\n"},
    {"ESC before a sequence", Lines::kBoth, "a\x1b\x1b[Ab\r", "ab", "ab\r\n"},
    {"a control inside a sequence", Lines::kBoth, "a\x1b[1\x08" "b\r", "b", "a\b \bb\r\n"},
    // The control keys of a BBS terminal type nothing.
    {"Ctrl-G Ctrl-K Ctrl-L", Lines::kBoth, "a\x07\x0b\x0c" "b\r", "ab", "ab\r\n"},
    {"Ctrl-] Ctrl-^ Ctrl-_", Lines::kBoth, "a\x1d\x1e\x1f" "b\r", "ab", "ab\r\n"},
    // UTF-8 letters, translated by the line or by the door's key reader.
    {"UTF-8 e diaeresis", Lines::kBoth, "Citro\xC3\xABn\r", "Citro\x89n", "Citro\x89n\r\n"},
    {"UTF-8 sharp s", Lines::kBoth, "Gro\xC3\x9F\r", "Gro\xE1", "Gro\xE1\r\n"},
    {"UTF-8 a and A diaeresis", Lines::kBoth, "\xC3\xA4\xC3\x84\r", "\x84\x8E", "\x84\x8E\r\n"},
    {"UTF-8 pound and yen", Lines::kBoth, "\xC2\xA3\xC2\xA5\r", "\x9C\x9D", "\x9C\x9D\r\n"},
    // Characters code page 437 has no letter for are left out.
    {"euro sign", Lines::kBoth, "\xE2\x82\xAC" "25\r", "25", "25\r\n"},
    {"emoji", Lines::kBoth, "a\xF0\x9F\x98\x80" "b\r", "ab", "ab\r\n"},
    {"box drawing", Lines::kBoth, "a\xE2\x94\x80" "b\r", "ab", "ab\r\n"},
    {"control-code glyph", Lines::kBoth, "a\xE2\x99\xAA" "b\r", "ab", "ab\r\n"},
    // A combining accent right after a letter makes the letter with it.
    {"e and a combining diaeresis", Lines::kBoth, "Citroe\xCC\x88n\r", "Citro\x89n", "Citroe\b \b\x89n\r\n"},
    {"A and a combining ring", Lines::kBoth, "A\xCC\x8A\r", "\x8F", "A\b \b\x8F\r\n"},
    {"a second accent", Lines::kBoth, "e\xCC\x81\xCC\x81\r", "\x82", "e\b \b\x82\r\n"},
    {"an accent after a digit", Lines::kBoth, "5\xCC\x88\r", "5", "5\r\n"},
    {"an accent without a letter for it", Lines::kBoth, "E\xCC\x88\r", "E", "E\r\n"},
    {"an accent after an erase", Lines::kBoth, "ab\x08\xCC\x88\r", "a", "ab\b \b\r\n"},
    // A code page 437 line: its own letters, and bytes that begin no UTF-8
    // character count as they did.
    {"code page 437 letters", Lines::kCp437, "Citro\x89n \x81\x82\xE1\r", "Citro\x89n \x81\x82\xE1",
     "Citro\x89n \x81\x82\xE1\r\n"},
    {"code page 437 sharp s, then a letter", Lines::kCp437, "Gro\xE1" "e\r", "Gro\xE1" "e", "Gro\xE1" "e\r\n"},
    {"a box-drawing byte, then a letter", Lines::kCp437, "\xC3" "a\r", "a", "a\r\n"},
    {"a broken-off character", Lines::kCp437, "\xE2\x82" "b\r", "\x82" "b", "\x82" "b\r\n"},
    // A UTF-8 line: a byte that is no UTF-8 comes to nothing.
    {"code page 437 bytes on a UTF-8 line", Lines::kUtf8, "a\x89" "b\r", "ab", "ab\r\n"},
};

std::string AsUtf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) Utf8EncodeCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

class CallerKeysTest : public WireFixture {
 protected:
  static constexpr int kGenerousTimeoutMs = 30000;

  void SetUp() override {
    WireFixture::SetUp();
    CallerInfo.AnsiGraphics = false;  // the echo alone on the wire
    // Every sequence here is whole or broken off by the byte after it: the
    // time-out never decides, however slow the machine.
    SetKeySequenceTimeoutMs(kGenerousTimeoutMs);
  }

  void UseUtf8Line() {
    FossilResetForTests();
    fossil_env_.reset();
    fossil_env_ = std::make_unique<testing_support::ScopedFossil>("fd:" + std::to_string(fds_[0]) + ",utf8");
    ASSERT_TRUE(FossilPresent());
  }

  // Types the pieces one read of the door's at a time: each goes on the
  // line once the door has taken the one before off it.
  std::thread TypeInReads(std::vector<std::string> pieces) {
    return std::thread([this, pieces = std::move(pieces)] {
      for (const std::string& piece : pieces) {
        if (write(fds_[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) return;
        const auto give_up = std::chrono::steady_clock::now() + kDeadline;
        int unread = 1;
        while (std::chrono::steady_clock::now() < give_up && ioctl(fds_[0], FIONREAD, &unread) == 0 && unread > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }

  // The caller's bytes, `size` of them, as soon as they are there.
  std::string WireBytes(std::size_t size) {
    FossilDrain(1000);
    std::string out;
    const auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (out.size() < size && std::chrono::steady_clock::now() < give_up) {
      pollfd watch{fds_[1], POLLIN, 0};
      if (poll(&watch, 1, kQuietMs) <= 0) continue;
      char buffer[4096];
      ssize_t got = recv(fds_[1], buffer, std::min(sizeof buffer, size - out.size()), MSG_DONTWAIT);
      if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

  void RunTable(Lines line) {
    for (const KeyCase& c : kKeyCases) {
      if (c.lines != Lines::kBoth && c.lines != line) continue;
      const std::string echo = line == Lines::kUtf8 ? AsUtf8(c.echo) : c.echo;
      // Whole, then split in two at every byte.
      for (std::size_t split = 0; split < c.typed.size(); ++split) {
        SCOPED_TRACE(std::string(c.name) + (split == 0 ? ", whole" : ", split at " + std::to_string(split)));
        std::vector<std::string> pieces{c.typed};
        if (split > 0) pieces = {c.typed.substr(0, split), c.typed.substr(split)};
        std::thread typist = TypeInReads(pieces);
        EXPECT_EQ(DoorReadLine("", kReadAsTyped, 25), c.answer);
        typist.join();
        EXPECT_EQ(WireBytes(echo.size()), echo);
      }
    }
    // Nothing more went to the caller, and the keys typed next count.
    Type("z\r");
    EXPECT_EQ(DoorReadLine("", kReadAsTyped, 25), "z");
    EXPECT_EQ(Wire(), "z\r\n");
  }
};

TEST_F(CallerKeysTest, AnswersOnACodePage437Line) { RunTable(Lines::kCp437); }

TEST_F(CallerKeysTest, AnswersOnAUtf8Line) {
  UseUtf8Line();
  RunTable(Lines::kUtf8);
}

// A key wait takes a whole sequence or character as one key: ESC for one
// that types nothing, a letter for a UTF-8 letter, Enter for a lone line
// feed; nothing of it is left for the next answer.
TEST_F(CallerKeysTest, KeyWaitsTakeWholeKeys) {
  struct Case {
    const char* name;
    std::string typed;
    std::uint8_t key;
  };
  const Case cases[] = {
      {"cursor key", "\x1b[D", kEscape},         {"SS3 F1", "\x1bOP", kEscape},
      {"VT220 F5", "\x1b[15~", kEscape},         {"UTF-8 letter", "\xC3\xAB", 0x89},
      {"no code page 437 form", "\xE2\x82\xAC", kEscape}, {"line feed", "\n", kCarriageReturn},
      {"a letter", "j", 'j'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.typed + "x");
    EXPECT_EQ(DoorGetKey(), c.key);
    EXPECT_EQ(DoorGetKey(), 'x');
  }
  EXPECT_EQ(Wire(), "");
}

// With nothing after it in time, an ESC is one: a key wait ends with it, and
// what comes later is typed as it is.
TEST_F(CallerKeysTest, ALoneEscIsEscOnceTheTimeOutHasPassed) {
  SetKeySequenceTimeoutMs(20);
  Type("\x1b");
  EXPECT_EQ(DoorGetKey(), kEscape);
  Type("[A\r");
  EXPECT_EQ(DoorReadLine("", kReadAsTyped, 10), "[A");
  // On a code page 437 line a sharp s with nothing after it is a sharp s.
  Type("\xE1");
  EXPECT_EQ(DoorGetKey(), 0xE1);
  EXPECT_EQ(Wire(), "[A\r\n");
}

// Mode and mask with the new keys: an accent is no digit, goes on an upper
// case letter, and a masked answer shows no change.
TEST_F(CallerKeysTest, AccentsUnderModesAndMasks) {
  struct Case {
    std::string mask;
    int mode;
    std::string typed;
    std::string answer;
    std::string echo;
  };
  const Case cases[] = {
      {"", kReadUpperCase, "e\xCC\x81\r", "\x90", "E\b \b\x90\r\n"},
      {"", kReadDigitsOnly, "1\xCC\x81\x1b[D" "2\r", "12", "12\r\n"},
      {"*", kReadAsTyped, "e\xCC\x88\r", "\x89", "*\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    Type(c.typed);
    EXPECT_EQ(DoorReadLine(c.mask, c.mode, 10), c.answer);
    EXPECT_EQ(WireBytes(c.echo.size()), c.echo);
  }
  EXPECT_EQ(Wire(), "");
}

}  // namespace

namespace {

// The cells from a place on, over the screen's width onto the next row.
template <typename CellText>
std::string CellsFrom(int row, int column, std::size_t count, CellText cells) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const int offset = column - 1 + static_cast<int>(i);
    text += cells(row + offset / 80, offset % 80 + 1);
  }
  return text;
}

// An answer read at its place, up to and past the last column: the
// caller's screen (a terminal emulator fed the wire) and the local one show
// what it holds after erases back over the last column and the wrap.
TEST_F(CallerKeysTest, AnAnswerAtItsPlaceIsErasedBackOverTheWrap) {
  CallerInfo.AnsiGraphics = true;
  StatusLineShown = false;
  const std::string typed = std::string(48, 'a') + "bc\b\b\bXY\r";
  const std::string answer = std::string(47, 'a') + "XY";
  for (int column : {31, 32, 40}) {
    SCOPED_TRACE(column);
    ScreenClear();
    Type(typed);
    EXPECT_EQ(DoorReadLineAt(8, column, "", kReadAsTyped, 50), answer);
    testing_support::VtScreen caller(25, 80, {.utf8 = false, .alternate_screen = false});
    caller.Feed(Wire());
    const std::string held = answer + " ";
    EXPECT_EQ(CellsFrom(8, column, 50, [&](int r, int c) { return caller.Text(r, c, 1); }), held);
    EXPECT_EQ(CellsFrom(8, column, 50, [](int r, int c) { return ScreenRowText(r).substr(c - 1, 1); }), held);
  }
}

}  // namespace
