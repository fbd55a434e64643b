#include "platform/console/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/dos/ascii.h"
#include "platform/process/clock.h"
#include "platform/console/console_glyphs.h"
#include "platform/console/console_keys.h"
#include "platform/dos/cp437.h"
#include "platform/process/process.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"

namespace {

// Milliseconds to wait after ESC for the rest of a key's sequence.
constexpr int kEscapeTimeoutMs = 50;
constexpr const char* kNoConsole = "none";
constexpr const char* kDefaultTerminal = "xterm";
constexpr int kLeastRows = 24;
constexpr int kLeastColumns = 80;
constexpr std::size_t kReadChunk = 256;
// Asks the terminal to mark what is pasted (ESC [ 200 ~ ... ESC [ 201 ~), and stops it.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

// Terminal types that take UTF-8 when the locale says nothing.
constexpr std::array<std::string_view, 14> kUtf8TerminalPrefixes = {
    "xterm", "screen", "tmux", "rxvt-unicode", "linux", "vte", "gnome", "konsole",
    "alacritty", "foot", "kitty", "st-", "putty", "iterm"};

// The terminal description's key capabilities, added on top of the built-in
// sequences. The keypad's corners (ka1 ... kc3) are not taken: they are its
// digits in application mode, which the built-in table knows, and the
// descriptions disagree on which key is which corner.
struct KeyCapability {
  const char* name = "";
  int key_code = 0;
};
const std::array<KeyCapability, 24> kKeyCapabilities = {{
    {"kf1", KEY_F(1)},   {"kf2", KEY_F(2)},   {"kf3", KEY_F(3)},     {"kf4", KEY_F(4)},    {"kf5", KEY_F(5)},
    {"kf6", KEY_F(6)},   {"kf7", KEY_F(7)},   {"kf8", KEY_F(8)},     {"kf9", KEY_F(9)},    {"kf10", KEY_F(10)},
    {"kf11", KEY_F(11)}, {"kf12", KEY_F(12)}, {"kcuu1", KEY_UP},     {"kcud1", KEY_DOWN},  {"kcub1", KEY_LEFT},
    {"kcuf1", KEY_RIGHT}, {"khome", KEY_HOME}, {"kend", KEY_END},    {"kpp", KEY_PPAGE},   {"knp", KEY_NPAGE},
    {"kich1", KEY_IC},   {"kdch1", KEY_DC},   {"kcbt", KEY_BTAB},    {"kent", KEY_ENTER},
}};

// PC colour numbers (blue is 1, red is 4) in the terminal's ANSI order.
constexpr std::array<short, 8> kAnsiColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr std::uint8_t kAttrForeground = 0x0F;
constexpr std::uint8_t kAttrBright = 0x08;
constexpr std::uint8_t kAttrBlink = 0x80;
constexpr int kBackgroundShift = 4;
constexpr std::uint8_t kBackgroundMask = 0x07;

enum class ConsoleState { kClosed, kHeadless, kTerminal };

// How the terminal shows the PC's colours: 16 foregrounds of its own, 8 with
// bold for the bright ones, or none (bold and reverse only).
enum class ColourMode { kNone, kEight, kSixteen };

struct ConsoleTerminal {
  SCREEN* screen = nullptr;
  FILE* tty_file = nullptr;  // the LOCAL_CONSOLE tty we opened; null for our own terminal
  FILE* input_file = nullptr;
  FILE* output_file = nullptr;
  int input_fd = -1;
  int output_fd = -1;
  bool termios_saved = false;
  termios saved_termios{};
  bool utf8 = false;
  bool line_drawing = false;     // box characters from the terminal's own line-drawing set
  bool alternate_screen = false;  // the terminal library switches to another screen and back
  std::string clear_text;         // the terminal's clear-screen string (its description's)
  bool bracketed_paste = false;   // the terminal was asked to mark pastes
  bool input_lost = false;
  ColourMode colour_mode = ColourMode::kNone;
  ConsoleKeyDecoder decoder;
};

// Milliseconds after the last resize when everything is drawn once more.
constexpr std::uint64_t kResizeSettleMs = 250;

// The console as a machine: the mode it is in, the terminal it drives, what
// it has drawn, and what its signal handlers restore. One of it.
struct LocalConsole {
  ConsoleState state = ConsoleState::kClosed;
  ConsoleOptions options{};
  ConsoleTerminal terminal{};
  ConsoleHeadlessReason headless_reason{};
  std::string character_set_text;
  std::deque<std::uint8_t> pending_keys;
  // The detach key was typed; keys after it are not taken.
  bool detach_requested = false;
  std::array<char32_t, 256> glyph_override{};

  // The cells as last drawn, so a refresh sends only what changed.
  std::array<std::uint8_t, kScreenBytes> drawn_cells{};
  bool drawn_valid = false;
  std::uint64_t drawn_change_count = 0;
  unsigned rung_bell_count = 0;

  // The sysop's notice over the screen, and when it goes.
  std::string notice_text;
  std::uint64_t notice_until_ms = 0;
  bool notice_drawn = false;      // on the terminal now (else to be drawn at the next refresh)
  int notice_spare_row = -1;      // the row below the screen it was drawn on; -1 for over the screen

  // What a fatal signal handler writes and restores; filled while open, so the
  // handler only calls write() and tcsetattr(), both async-signal-safe.
  std::array<char, 256> fatal_reset{};
  std::size_t fatal_reset_length = 0;
  volatile std::sig_atomic_t fatal_restore_armed = 0;
  std::array<struct sigaction, kFatalSignals.size()> previous_fatal_actions{};
  bool fatal_handlers_installed = false;
  bool close_at_exit_registered = false;
  // SIGHUP had its default action when the console opened.
  bool hangup_was_default = false;
  bool hangup_handled = false;
  struct sigaction previous_hangup_action {};

  // A change of the terminal's size (SIGWINCH) waits for the next refresh.
  volatile std::sig_atomic_t resize_pending = 0;
  struct sigaction action_before_resize_handler {};
  bool resize_handler_installed = false;
  // When the last resize settles (everything is drawn once more then).
  std::uint64_t resize_settled_at_ms = 0;
};

LocalConsole console;

void ConsoleRestoreFromSignal() {
  if (console.fatal_restore_armed == 0) return;
  console.fatal_restore_armed = 0;
  if (console.fatal_reset_length > 0) {
    ssize_t ignored = write(console.terminal.output_fd, console.fatal_reset.data(), console.fatal_reset_length);
    (void)ignored;
  }
  if (console.terminal.termios_saved) tcsetattr(console.terminal.input_fd, TCSANOW, &console.terminal.saved_termios);
}

void ConsoleOnFatalSignal(int number) {
  ConsoleRestoreFromSignal();
  // SA_RESETHAND put the default action back; raise it so the program ends as it would have.
  raise(number);
}

void ConsoleInstallFatalHandlers() {
  if (console.fatal_handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = ConsoleOnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &action, &console.previous_fatal_actions[i]);
  }
  // A hang-up ends a program that does not take it itself (setvorn), as
  // SIGINT and SIGTERM do through the terminal library: the terminal is
  // restored first, should it still be open.
  console.hangup_handled = console.hangup_was_default;
  if (console.hangup_handled) sigaction(SIGHUP, &action, &console.previous_hangup_action);
  console.fatal_handlers_installed = true;
}

void ConsoleRemoveFatalHandlers() {
  if (!console.fatal_handlers_installed) return;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &console.previous_fatal_actions[i], nullptr);
  }
  if (console.hangup_handled) sigaction(SIGHUP, &console.previous_hangup_action, nullptr);
  console.hangup_handled = false;
  console.fatal_handlers_installed = false;
}

// Appends a terminfo string capability to the reset text for fatal signals.
void ConsoleAddResetCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(value);
  if (console.fatal_reset_length + length > console.fatal_reset.size()) return;
  std::memcpy(console.fatal_reset.data() + console.fatal_reset_length, value, length);
  console.fatal_reset_length += length;
}

void ConsolePrepareFatalReset() {
  console.fatal_reset_length = 0;
  ConsoleAddResetCapability("sgr0");
  ConsoleAddResetCapability("cnorm");
  ConsoleAddResetCapability("rmkx");
  ConsoleAddResetCapability("rmcup");
  if (console.terminal.bracketed_paste &&
      console.fatal_reset_length + kBracketedPasteOff.size() <= console.fatal_reset.size()) {
    std::memcpy(console.fatal_reset.data() + console.fatal_reset_length, kBracketedPasteOff.data(),
                kBracketedPasteOff.size());
    console.fatal_reset_length += kBracketedPasteOff.size();
  }
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The console's terminal type as the options name it; else xterm.
std::string ConsoleTerminalType() {
  if (!console.options.terminal_type.empty()) return console.options.terminal_type;
  return kDefaultTerminal;
}

bool TerminalTakesUtf8(const std::string& type) {
  for (std::string_view prefix : kUtf8TerminalPrefixes) {
    if (std::string_view(type).substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// Takes the character type from the locale; with no locale at all (a
// service manager or a BBS that clears the environment), C.UTF-8 on a
// terminal type that takes UTF-8.
void ConsoleChooseLocale(const std::string& type) {
  std::setlocale(LC_CTYPE, "");
  console.terminal.utf8 = LocaleIsUtf8();
  if (console.terminal.utf8) {
    console.character_set_text = "Console characters: UTF-8 (locale)";
    return;
  }
  if (!console.options.locale_named && TerminalTakesUtf8(type) && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr &&
      LocaleIsUtf8()) {
    console.terminal.utf8 = true;
    console.character_set_text = "Console characters: UTF-8 (no locale set, C.UTF-8 for terminal " + type + ")";
  }
}

// Without UTF-8, box characters come from the terminal's line-drawing set
// when its description has one (acsc), otherwise from ASCII look-alikes.
void ConsoleChooseLineDrawing(const std::string& type) {
  if (console.terminal.utf8) return;
  char* acsc = tigetstr("acsc");
  console.terminal.line_drawing = acsc != nullptr && acsc != reinterpret_cast<char*>(-1) && acsc[0] != '\0';
  console.character_set_text = console.terminal.line_drawing
                           ? "Console characters: line drawing of terminal " + type + " (locale not UTF-8)"
                           : "Console characters: ASCII look-alikes (locale not UTF-8, terminal " + type +
                                 " has no line drawing)";
}

bool ConsoleHasCapability(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

// True for a built-in sequence that types a character (the keypad's keys in
// application mode): a description that calls it a function key (vt100's
// kf5 ... kf10 are keypad keys) does not take it away from the keypad.
bool ConsoleIsKeypadCharacter(std::string_view bytes) {
  for (const ConsoleBuiltInKey& entry : ConsoleBuiltInKeys()) {
    if (entry.bytes == bytes) return entry.key.count == 1;
  }
  return false;
}

// The key sequences of the terminal's description, on top of the built-in ones.
void ConsoleAddTerminalKeys() {
  console.terminal.decoder = ConsoleKeyDecoder{};
  console.terminal.decoder.utf8 = console.terminal.utf8;
  for (const KeyCapability& capability : kKeyCapabilities) {
    char* value = tigetstr(capability.name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || ConsoleIsKeypadCharacter(value)) continue;
    ConsoleKeyDecoderAdd(console.terminal.decoder, value, ConsoleMapKeyCode(capability.key_code));
  }
}

// The colour pair of a foreground (0..15, or 0..7 with bold for the bright
// ones) and background. An 8-colour terminal has 63 pairs of its own for
// the 64 combinations, so light grey on black, the PC's normal text, is pair
// 0 with its colours set by assume_default_colors.
short ConsolePairFor(int foreground, int background) {
  if (console.terminal.colour_mode == ColourMode::kSixteen) return static_cast<short>(1 + background * 16 + foreground);
  if (foreground == 7 && background == 0) return 0;
  return static_cast<short>(1 + background * 8 + foreground);
}

void ConsoleSetUpColours() {
  console.terminal.colour_mode = ColourMode::kNone;
  if (!has_colors() || start_color() == ERR) return;
  int foregrounds = 0;
  if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
    console.terminal.colour_mode = ColourMode::kSixteen;
    foregrounds = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    console.terminal.colour_mode = ColourMode::kEight;
    foregrounds = 8;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  } else {
    return;
  }
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      short pair = ConsolePairFor(foreground, background);
      if (pair == 0) continue;
      short ansi_foreground = static_cast<short>(kAnsiColour[foreground & 7] + (foreground & 8));
      init_pair(pair, ansi_foreground, kAnsiColour[background]);
    }
  }
}

// Opens the tty LOCAL_CONSOLE names; false (and why, for the sysop) when
// it cannot be used.
bool ConsoleOpenNamedTty(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    console.headless_reason.local_console_error =
        "LOCAL_CONSOLE " + path + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  if (isatty(fd) != 1) {
    close(fd);
    console.headless_reason.local_console_error = "LOCAL_CONSOLE " + path + " is not a terminal";
    return false;
  }
  console.terminal.tty_file = fdopen(fd, "r+");
  if (console.terminal.tty_file == nullptr) {
    console.headless_reason.local_console_error =
        "LOCAL_CONSOLE " + path + " cannot be opened: " + std::strerror(errno);
    close(fd);
    return false;
  }
  console.terminal.input_file = console.terminal.tty_file;
  console.terminal.output_file = console.terminal.tty_file;
  console.terminal.input_fd = fd;
  console.terminal.output_fd = fd;
  return true;
}

// Chooses the console's terminal and opens the streams for it: the tty
// LOCAL_CONSOLE names, whatever else is open; else standard input and
// output when they are a terminal that is not the caller's line. False:
// headless.
bool ConsoleChooseTerminal() {
  const std::string& local_console = console.options.local_console;
  if (local_console == kNoConsole) return false;
  if (!local_console.empty() && ConsoleOpenNamedTty(local_console)) return true;
  if (!console.options.stdio_is_port && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
    console.terminal.input_file = stdin;
    console.terminal.output_file = stdout;
    console.terminal.input_fd = STDIN_FILENO;
    console.terminal.output_fd = STDOUT_FILENO;
    return true;
  }
  return false;
}

void ConsoleReleaseTty() {
  if (console.terminal.tty_file != nullptr) std::fclose(console.terminal.tty_file);
  console.terminal = ConsoleTerminal{};
}

char32_t ConsoleGlyphFor(std::uint8_t c) {
  char32_t override_glyph = console.glyph_override[c];
  if (console.terminal.utf8) {
    if (override_glyph != 0) return override_glyph;
    return ConsoleUnicodeGlyph(c);
  }
  if (override_glyph >= 0x20 && override_glyph < 0x7F) return override_glyph;
  return static_cast<unsigned char>(ConsoleAsciiGlyph(c));
}

void ConsoleDrawCell(int row, int column, std::uint8_t c, std::uint8_t attribute) {
  int foreground = attribute & kAttrForeground;
  int background = (attribute >> kBackgroundShift) & kBackgroundMask;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  switch (console.terminal.colour_mode) {
    case ColourMode::kSixteen:
      pair = ConsolePairFor(foreground, background);
      break;
    case ColourMode::kEight:
      if ((foreground & kAttrBright) != 0) attrs |= A_BOLD;
      pair = ConsolePairFor(foreground & 7, background);
      break;
    case ColourMode::kNone:
      if ((foreground & kAttrBright) != 0) attrs |= A_BOLD;
      if (background != 0) attrs |= A_REVERSE;
      break;
  }
  if ((attribute & kAttrBlink) != 0) attrs |= A_BLINK;
  if (console.terminal.line_drawing) {
    char line_code = ConsoleLineDrawingCode(c);
    if (line_code != 0) {
      mvaddch(row, column, NCURSES_ACS(line_code) | attrs | COLOR_PAIR(pair));
      return;
    }
  }
  wchar_t text[2] = {static_cast<wchar_t>(ConsoleGlyphFor(c)), L'\0'};
  // A glyph of another width would shift the rest of the row.
  if (console.terminal.utf8 && wcwidth(text[0]) != 1) text[0] = static_cast<wchar_t>(ConsoleUnicodeGlyph(c));
  cchar_t cell{};
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(row, column, &cell);
}

void ConsoleQueue(const std::vector<ConsoleKeyBytes>& keys) {
  for (const ConsoleKeyBytes& key : keys) {
    if (console.detach_requested) return;
    // The detach key typed, never pasted, ends the watching.
    if (console.options.detach_key != 0 && key.count == 1 && key.bytes[0] == console.options.detach_key &&
        !key.pasted) {
      console.detach_requested = true;
      return;
    }
    if (key.count == 1 && key.bytes[0] == kCtrlC && console.options.ctrl_c_breaks) {
      SignalRaiseBreak();
      continue;
    }
    for (int i = 0; i < key.count; ++i) console.pending_keys.push_back(key.bytes[i]);
  }
}

// Reads what the tty has, waiting at most wait_ms, into the decoder. False
// when nothing came; a tty that hung up is marked lost.
bool ConsoleReadBytes(int wait_ms) {
  pollfd watch{console.terminal.input_fd, POLLIN, 0};
  int ready = poll(&watch, 1, wait_ms);
  if (ready <= 0) return false;
  if ((watch.revents & POLLIN) == 0) {
    if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) console.terminal.input_lost = true;
    return false;
  }
  char buffer[kReadChunk];
  ssize_t got = read(console.terminal.input_fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (got <= 0) {
    console.terminal.input_lost = true;
    return false;
  }
  std::vector<ConsoleKeyBytes> keys;
  ConsoleKeyDecoderFeed(console.terminal.decoder, std::string_view(buffer, static_cast<std::size_t>(got)), keys);
  ConsoleQueue(keys);
  return true;
}

bool ConsoleHasInput() { return console.state == ConsoleState::kTerminal && !console.terminal.input_lost; }

// Takes what the terminal has until a PC key is pending or nothing is left.
// An unfinished escape sequence gets the ESC time-out to complete.
void ConsoleTakeAvailable() {
  while (console.pending_keys.empty() && ConsoleHasInput()) {
    if (ConsoleReadBytes(0)) continue;
    if (!ConsoleHasInput() || !ConsoleKeyDecoderWaitsForEscape(console.terminal.decoder)) break;
    if (ConsoleReadBytes(kEscapeTimeoutMs)) continue;
    std::vector<ConsoleKeyBytes> keys;
    ConsoleKeyDecoderTimeout(console.terminal.decoder, keys);
    ConsoleQueue(keys);
  }
}

// Waits until the tty has input. A tty that hung up gives no more keys.
void ConsoleWaitInput() {
  pollfd watch{console.terminal.input_fd, POLLIN, 0};
  int ready = poll(&watch, 1, -1);
  if (ready < 0) return;  // EINTR: the caller tries again
  if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    ConsoleTakeAvailable();
    if (console.pending_keys.empty()) console.terminal.input_lost = true;
  }
}

void ConsoleOnResize(int) { console.resize_pending = 1; }

void ConsoleInstallResizeHandler() {
  if (console.resize_handler_installed) return;
  struct sigaction action {};
  action.sa_handler = ConsoleOnResize;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on; a wait (poll) still ends, and the refresh after it redraws.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  console.resize_handler_installed = true;
}

void ConsoleRemoveResizeHandler() {
  if (!console.resize_handler_installed) return;
  sigaction(SIGWINCH, &console.action_before_resize_handler, nullptr);
  console.resize_handler_installed = false;
}

// Follows a change of the terminal's size. After a resize the terminal may
// have lost any cell, even when the size came back to what it was (a pane
// shrunk and grown again), so everything is drawn anew: at once, and again
// once the size has settled.
void ConsoleFollowResize() {
  const bool signalled = console.resize_pending != 0;
  console.resize_pending = 0;
  const std::uint64_t now_ms = MonotonicMs();
  bool redraw = false;
  if (signalled) {
    console.resize_settled_at_ms = now_ms + kResizeSettleMs;
    redraw = true;
  } else if (console.resize_settled_at_ms != 0 && now_ms >= console.resize_settled_at_ms) {
    console.resize_settled_at_ms = 0;
    redraw = true;
  }
  winsize size{};
  if (ioctl(console.terminal.output_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) {
    resizeterm(size.ws_row, size.ws_col);
    redraw = true;
  }
  if (!redraw) return;
  clearok(curscr, TRUE);
  console.drawn_valid = false;
}

// Writes all of `text` to the console's terminal, as far as it takes it.
void ConsoleWriteAll(std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(console.terminal.output_fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

// After the terminal library gave the terminal back, the last screen's text
// is written to it, so what it said stays readable and the shell's next
// line comes on a line of its own below it. A terminal without an
// alternate screen still shows the drawn screen, status line and all: it
// is cleared first, so it ends as one with an alternate screen does.
void ConsolePrintLastScreen() {
  const std::uint8_t* cells = VideoBase();
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    std::size_t kept = 0;
    for (int column = 0; column < kScreenColumns; ++column) {
      char32_t glyph = ConsoleGlyphFor(cells[(row * kScreenColumns + column) * 2]);
      if (console.terminal.utf8) {
        AppendUtf8(line, glyph);
      } else {
        line += static_cast<char>(glyph);
      }
      if (glyph != U' ') kept = line.size();
    }
    line.resize(kept);
    rows.push_back(line);
  }
  std::string text = console.terminal.alternate_screen ? "" : console.terminal.clear_text;
  // Without a clear string the text begins on a fresh line of its own.
  if (!console.terminal.alternate_screen && text.empty()) text = "\r\n";
  text += ConsoleLastScreenText(rows);
  ConsoleWriteAll(text);
}

// Gives the terminal back after the terminal library had it.
void ConsoleLeaveTerminal() {
  console.fatal_restore_armed = 0;
  endwin();
  delscreen(console.terminal.screen);
  console.terminal.screen = nullptr;
  if (console.terminal.termios_saved) tcsetattr(console.terminal.input_fd, TCSADRAIN, &console.terminal.saved_termios);
}

void ConsoleTakeNoticeAway() {
  console.notice_text.clear();
  console.drawn_valid = false;
  if (console.notice_spare_row >= 0 && console.notice_spare_row < LINES) {
    move(console.notice_spare_row, 0);
    clrtoeol();
  }
  console.notice_spare_row = -1;
  console.notice_drawn = false;
}

// True when the notice must be drawn or taken away at this refresh. A
// notice whose time is up is taken away: the cells under it drawn again, a
// row below the screen cleared.
bool ConsoleNoticeDue() {
  if (console.notice_text.empty()) return false;
  if (MonotonicMs() < console.notice_until_ms) return !console.notice_drawn;
  ConsoleTakeNoticeAway();
  return true;
}

// Draws the notice over what was just drawn.
void ConsoleDrawNotice(int shown_rows) {
  if (console.notice_text.empty()) return;
  const bool spare_row = LINES > shown_rows;
  const int row = spare_row ? shown_rows : shown_rows - 1;
  const int width = std::min(COLS, kScreenColumns);
  const std::string text = console.notice_text.substr(0, static_cast<std::size_t>(width));
  const int column = spare_row ? 0 : width - static_cast<int>(text.size());
  if (spare_row) {
    move(row, 0);
    clrtoeol();
  }
  console.notice_spare_row = spare_row ? row : -1;
  attr_set(spare_row ? A_NORMAL : A_REVERSE, 0, nullptr);
  mvaddstr(row, column, text.c_str());
  attr_set(A_NORMAL, 0, nullptr);
  console.notice_drawn = true;
}

void ConsoleRefuse(ConsoleRefusal refusal, const std::string& type) {
  console.headless_reason.refusal = refusal;
  console.headless_reason.terminal_type = type;
}

}  // namespace

std::string ConsoleLastScreenText(const std::vector<std::string>& rows) {
  std::string text;
  bool blank_run = false;
  for (const std::string& row : rows) {
    if (row.empty()) {
      blank_run = !text.empty();
      continue;
    }
    if (blank_run) text += "\r\n";
    blank_run = false;
    text += row + "\r\n";
  }
  return text;
}

ConsoleOptions ConsoleOptionsFromEnvironment() {
  ConsoleOptions settings;
  settings.local_console = ProcessEnvironmentText("LOCAL_CONSOLE");
  // LOCAL_CONSOLE_TERM, for a door whose TERM is the BBS's rather than the
  // sysop's; else TERM.
  settings.terminal_type = ProcessEnvironmentText("LOCAL_CONSOLE_TERM");
  if (settings.terminal_type.empty()) settings.terminal_type = ProcessEnvironmentText("TERM");
  settings.locale_named = !ProcessEnvironmentText("LC_ALL").empty() || !ProcessEnvironmentText("LC_CTYPE").empty() ||
                          !ProcessEnvironmentText("LANG").empty();
  return settings;
}

void ConsoleOpen(const ConsoleOptions& open_options) {
  ConsoleClose();
  console.options = open_options;
  console.pending_keys.clear();
  console.detach_requested = false;
  console.notice_text.clear();
  console.notice_drawn = false;
  console.notice_spare_row = -1;
  console.state = ConsoleState::kHeadless;
  console.headless_reason = ConsoleHeadlessReason{};
  console.character_set_text.clear();
  if (!ConsoleChooseTerminal()) {
    ConsoleRefuse(ConsoleRefusal::kNoTerminal, "");
    ConsoleReleaseTty();
    return;
  }
  const std::string type = ConsoleTerminalType();
  termios saved{};
  console.terminal.termios_saved = tcgetattr(console.terminal.input_fd, &saved) == 0;
  console.terminal.saved_termios = saved;
  ConsoleChooseLocale(type);
  sigaction(SIGWINCH, nullptr, &console.action_before_resize_handler);
  struct sigaction hangup_action {};
  console.hangup_was_default = sigaction(SIGHUP, nullptr, &hangup_action) == 0 && hangup_action.sa_handler == SIG_DFL;
  console.terminal.screen = newterm(type.c_str(), console.terminal.output_file, console.terminal.input_file);
  if (console.terminal.screen == nullptr) {
    ConsoleRefuse(ConsoleRefusal::kCannotAddressCursor, type);
    ConsoleReleaseTty();
    return;
  }
  set_term(console.terminal.screen);
  if (!ConsoleHasCapability("cup")) {
    ConsoleRefuse(ConsoleRefusal::kCannotAddressCursor, type);
    ConsoleLeaveTerminal();
    ConsoleReleaseTty();
    return;
  }
  if (LINES < kLeastRows || COLS < kLeastColumns) {
    ConsoleRefuse(ConsoleRefusal::kTooSmall, type);
    console.headless_reason.found_rows = LINES;
    console.headless_reason.found_columns = COLS;
    ConsoleLeaveTerminal();
    ConsoleReleaseTty();
    return;
  }
  console.state = ConsoleState::kTerminal;
  console.terminal.alternate_screen = ConsoleHasCapability("smcup") && ConsoleHasCapability("rmcup");
  if (ConsoleHasCapability("clear")) console.terminal.clear_text = tigetstr("clear");
  ConsoleChooseLineDrawing(type);
  ConsoleAddTerminalKeys();
  if (console.options.bracketed_paste) {
    console.terminal.bracketed_paste = true;
    ConsoleWriteAll(kBracketedPasteOn);
  }
  ConsolePrepareFatalReset();
  console.fatal_restore_armed = 1;
  ConsoleInstallFatalHandlers();
  console.resize_pending = 0;
  console.resize_settled_at_ms = 0;
  ConsoleInstallResizeHandler();
  if (!console.close_at_exit_registered) {
    std::atexit(ConsoleClose);
    console.close_at_exit_registered = true;
  }
  raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys, not signals
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // the keys' application mode; the console decodes them itself
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  curs_set(1);
  ConsoleSetUpColours();
  console.drawn_valid = false;
  console.rung_bell_count = ScreenBellCount();
}

void ConsoleClose() {
  if (console.state == ConsoleState::kTerminal) {
    // Whatever the program wrote last (closing lines, error lines) is shown.
    ConsoleRefresh();
    ConsoleLeaveTerminal();
    ConsoleRemoveFatalHandlers();
    ConsoleRemoveResizeHandler();
    if (console.terminal.bracketed_paste) ConsoleWriteAll(kBracketedPasteOff);
    ConsolePrintLastScreen();
  }
  ConsoleReleaseTty();
  console.pending_keys.clear();
  console.drawn_valid = false;
  console.state = ConsoleState::kClosed;
}

bool ConsoleIsHeadless() { return console.state != ConsoleState::kTerminal; }

ConsoleHeadlessReason ConsoleWhyHeadless() { return console.headless_reason; }

std::string ConsoleCharacterSet() { return console.state == ConsoleState::kTerminal ? console.character_set_text : ""; }

int ConsoleFirstShownRow(int terminal_rows) { return std::max(0, kScreenRows - terminal_rows); }

void ConsoleRefresh() {
  if (console.state != ConsoleState::kTerminal) return;
  ConsoleFollowResize();
  unsigned bells = ScreenBellCount();
  if (bells != console.rung_bell_count) {
    console.rung_bell_count = bells;
    beep();
  }
  const bool notice_due = ConsoleNoticeDue();
  std::uint64_t changes = ScreenChangeCount();
  if (console.drawn_valid && changes == console.drawn_change_count && !notice_due) return;
  const std::uint8_t* cells = VideoBase();
  const int first_row = ConsoleFirstShownRow(LINES);
  int shown_rows = std::min(LINES, kScreenRows);
  int shown_columns = std::min(COLS, kScreenColumns);
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < shown_columns; ++column) {
      int offset = ((first_row + row) * kScreenColumns + column) * 2;
      if (console.drawn_valid && console.drawn_cells[offset] == cells[offset] &&
          console.drawn_cells[offset + 1] == cells[offset + 1]) {
        continue;
      }
      ConsoleDrawCell(row, column, cells[offset], cells[offset + 1]);
    }
  }
  std::copy(cells, cells + kScreenBytes, console.drawn_cells.begin());
  console.drawn_valid = true;
  console.drawn_change_count = changes;
  ConsoleDrawNotice(shown_rows);
  int cursor_row = std::clamp(ScreenWhereY() - 1 - first_row, 0, std::max(shown_rows - 1, 0));
  int cursor_column = std::clamp(ScreenWhereX() - 1, 0, std::max(shown_columns - 1, 0));
  move(cursor_row, cursor_column);
  refresh();
}

void ConsoleBeep() {
  if (console.state == ConsoleState::kTerminal) beep();
}

void ConsoleShowNotice(const std::string& text, std::uint64_t shown_ms) {
  if (console.state != ConsoleState::kTerminal) return;
  std::string shown;
  for (char c : text) shown += c >= 0x20 && c < 0x7F ? c : '?';
  if (shown.empty()) return;
  // The old one's cells come back first when the new one is shorter.
  if (console.notice_drawn) ConsoleTakeNoticeAway();
  console.notice_text = " " + shown + " ";
  console.notice_until_ms = MonotonicMs() + shown_ms;
  console.notice_drawn = false;
}

bool ConsoleKeyPressed() {
  ConsoleTakeAvailable();
  return !console.pending_keys.empty();
}

std::uint8_t ConsoleReadKey() {
  for (;;) {
    ConsoleTakeAvailable();
    if (!console.pending_keys.empty()) {
      std::uint8_t key = console.pending_keys.front();
      console.pending_keys.pop_front();
      return key;
    }
    if (!ConsoleHasInput()) return kCarriageReturn;
    ConsoleWaitInput();
  }
}

bool ConsoleKeysBuffered() { return !console.pending_keys.empty(); }

bool ConsoleDetachRequested() { return console.detach_requested; }

void ConsoleQueueKeys(const std::vector<ConsoleKeyBytes>& keys) { ConsoleQueue(keys); }

bool ConsoleHungUp() { return console.state == ConsoleState::kTerminal && console.terminal.input_lost; }

int ConsoleInputFd() { return ConsoleHasInput() ? console.terminal.input_fd : -1; }

bool ConsoleCanDrawGlyphs() { return console.state == ConsoleState::kTerminal && console.terminal.utf8; }

void ConsoleSetGlyph(std::uint8_t c, char32_t code_point) {
  console.glyph_override[c] = code_point;
  console.drawn_valid = false;
}
