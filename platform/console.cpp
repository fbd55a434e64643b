#include "platform/console.h"

#include <fcntl.h>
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

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/console_glyphs.h"
#include "platform/console_keys.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace {

// Milliseconds the terminal library waits after ESC for the rest of a key.
constexpr int kEscapeDelayMs = 25;
constexpr const char* kNoConsole = "none";
constexpr std::array<const char*, 2> kFallbackTerminals = {"xterm", "vt100"};
constexpr std::array<int, 4> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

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
  bool input_lost = false;
  ColourMode colour_mode = ColourMode::kNone;
};

ConsoleState state = ConsoleState::kClosed;
ConsoleOptions options{};
ConsoleTerminal terminal{};
std::deque<std::uint8_t> pending_keys;
std::array<char32_t, 256> glyph_override{};

// The cells as last drawn, so a refresh sends only what changed.
std::array<std::uint8_t, kScreenBytes> drawn_cells{};
bool drawn_valid = false;
std::uint64_t drawn_change_count = 0;
unsigned rung_bell_count = 0;

// What a fatal signal handler writes and restores; filled while open, so the
// handler only calls write() and tcsetattr(), both async-signal-safe.
std::array<char, 256> fatal_reset{};
std::size_t fatal_reset_length = 0;
volatile std::sig_atomic_t fatal_restore_armed = 0;
std::array<struct sigaction, kFatalSignals.size()> previous_fatal_actions{};
bool fatal_handlers_installed = false;
bool close_at_exit_registered = false;

void ConsoleRestoreFromSignal() {
  if (fatal_restore_armed == 0) return;
  fatal_restore_armed = 0;
  if (fatal_reset_length > 0) {
    ssize_t ignored = write(terminal.output_fd, fatal_reset.data(), fatal_reset_length);
    (void)ignored;
  }
  if (terminal.termios_saved) tcsetattr(terminal.input_fd, TCSANOW, &terminal.saved_termios);
}

void ConsoleOnFatalSignal(int number) {
  ConsoleRestoreFromSignal();
  // SA_RESETHAND put the default action back; raise it so the program ends as it would have.
  raise(number);
}

void ConsoleInstallFatalHandlers() {
  if (fatal_handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = ConsoleOnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &action, &previous_fatal_actions[i]);
  }
  fatal_handlers_installed = true;
}

void ConsoleRemoveFatalHandlers() {
  if (!fatal_handlers_installed) return;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    sigaction(kFatalSignals[i], &previous_fatal_actions[i], nullptr);
  }
  fatal_handlers_installed = false;
}

// Appends a terminfo string capability to the reset text for fatal signals.
void ConsoleAddResetCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(value);
  if (fatal_reset_length + length > fatal_reset.size()) return;
  std::memcpy(fatal_reset.data() + fatal_reset_length, value, length);
  fatal_reset_length += length;
}

void ConsolePrepareFatalReset() {
  fatal_reset_length = 0;
  ConsoleAddResetCapability("sgr0");
  ConsoleAddResetCapability("cnorm");
  ConsoleAddResetCapability("rmkx");
  ConsoleAddResetCapability("rmcup");
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Starts the terminal library on the streams: TERM first, then the fallbacks.
SCREEN* ConsoleStartTerminal(FILE* output, FILE* input) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && term[0] != '\0') {
    if (SCREEN* screen = newterm(term, output, input)) return screen;
  }
  for (const char* fallback : kFallbackTerminals) {
    if (SCREEN* screen = newterm(fallback, output, input)) return screen;
  }
  return nullptr;
}

// The colour pair of a foreground (0..15, or 0..7 with bold for the bright
// ones) and background. An 8-colour terminal has 63 pairs of its own for
// the 64 combinations, so light grey on black, the PC's normal text, is pair
// 0 with its colours set by assume_default_colors.
short ConsolePairFor(int foreground, int background) {
  if (terminal.colour_mode == ColourMode::kSixteen) return static_cast<short>(1 + background * 16 + foreground);
  if (foreground == 7 && background == 0) return 0;
  return static_cast<short>(1 + background * 8 + foreground);
}

void ConsoleSetUpColours() {
  terminal.colour_mode = ColourMode::kNone;
  if (!has_colors() || start_color() == ERR) return;
  int foregrounds = 0;
  if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
    terminal.colour_mode = ColourMode::kSixteen;
    foregrounds = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    terminal.colour_mode = ColourMode::kEight;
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

// Chooses the console's terminal and opens the streams for it. False: headless.
bool ConsoleChooseTerminal() {
  const char* local_console = std::getenv("LOCAL_CONSOLE");
  if (local_console != nullptr && std::strcmp(local_console, kNoConsole) == 0) return false;
  if (!options.stdio_is_port && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
    terminal.input_file = stdin;
    terminal.output_file = stdout;
    terminal.input_fd = STDIN_FILENO;
    terminal.output_fd = STDOUT_FILENO;
    return true;
  }
  if (local_console == nullptr || local_console[0] == '\0') return false;
  int fd = open(local_console, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (isatty(fd) != 1) {
    close(fd);
    return false;
  }
  terminal.tty_file = fdopen(fd, "r+");
  if (terminal.tty_file == nullptr) {
    close(fd);
    return false;
  }
  terminal.input_file = terminal.tty_file;
  terminal.output_file = terminal.tty_file;
  terminal.input_fd = fd;
  terminal.output_fd = fd;
  return true;
}

void ConsoleReleaseTty() {
  if (terminal.tty_file != nullptr) std::fclose(terminal.tty_file);
  terminal = ConsoleTerminal{};
}

char32_t ConsoleGlyphFor(std::uint8_t c) {
  char32_t override_glyph = glyph_override[c];
  if (terminal.utf8) {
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
  switch (terminal.colour_mode) {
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
  wchar_t text[2] = {static_cast<wchar_t>(ConsoleGlyphFor(c)), L'\0'};
  // A glyph of another width would shift the rest of the row.
  if (terminal.utf8 && wcwidth(text[0]) != 1) text[0] = static_cast<wchar_t>(ConsoleUnicodeGlyph(c));
  cchar_t cell{};
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(row, column, &cell);
}

void ConsoleQueue(const ConsoleKeyBytes& key) {
  for (int i = 0; i < key.count; ++i) pending_keys.push_back(key.bytes[i]);
}

void ConsoleTakeChar(wint_t ch) {
  if (ch == kKeyCtrlC && options.ctrl_c_breaks) {
    SignalRaiseBreak();
    return;
  }
  ConsoleQueue(ConsoleMapChar(static_cast<char32_t>(ch)));
}

void ConsoleTakeKeyCode(wint_t key_code) {
  if (key_code == KEY_RESIZE) {
    drawn_valid = false;
    return;
  }
  ConsoleQueue(ConsoleMapKeyCode(static_cast<int>(key_code)));
}

// Reads one input of the terminal library, without waiting, into the
// pending PC key bytes. False when nothing was there.
bool ConsoleTakeInput() {
  wint_t ch = 0;
  int kind = wget_wch(stdscr, &ch);
  if (kind == ERR) return false;
  if (kind == KEY_CODE_YES) {
    ConsoleTakeKeyCode(ch);
    return true;
  }
  if (ch != kKeyEscape) {
    ConsoleTakeChar(ch);
    return true;
  }
  // ESC with a character right behind it is Alt with that character.
  wint_t next = 0;
  int next_kind = wget_wch(stdscr, &next);
  if (next_kind == OK) {
    ConsoleKeyBytes alt = ConsoleMapAltChar(static_cast<char32_t>(next));
    if (alt.count > 0) {
      ConsoleQueue(alt);
    } else {
      pending_keys.push_back(kKeyEscape);
      ConsoleTakeChar(next);
    }
  } else {
    pending_keys.push_back(kKeyEscape);
    if (next_kind == KEY_CODE_YES) ConsoleTakeKeyCode(next);
  }
  return true;
}

bool ConsoleHasInput() { return state == ConsoleState::kTerminal && !terminal.input_lost; }

// Takes what the terminal has until a PC key is pending or nothing is left.
// A tty that hung up reads as nothing left for good: it is marked lost, so
// that nobody waits on its descriptor again.
void ConsoleTakeAvailable() {
  while (pending_keys.empty() && ConsoleHasInput() && ConsoleTakeInput()) {
  }
  if (!pending_keys.empty() || !ConsoleHasInput()) return;
  pollfd watch{terminal.input_fd, POLLIN, 0};
  if (poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    terminal.input_lost = true;
  }
}

// Waits until the tty has input. A tty that hung up gives no more keys.
void ConsoleWaitInput() {
  pollfd watch{terminal.input_fd, POLLIN, 0};
  int ready = poll(&watch, 1, -1);
  if (ready < 0) return;  // EINTR: the caller tries again
  if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    ConsoleTakeAvailable();
    if (pending_keys.empty()) terminal.input_lost = true;
  }
}

}  // namespace

void ConsoleOpen(const ConsoleOptions& open_options) {
  ConsoleClose();
  options = open_options;
  pending_keys.clear();
  state = ConsoleState::kHeadless;
  // Only the character type: numbers and dates keep the program's own format.
  std::setlocale(LC_CTYPE, "");
  if (!ConsoleChooseTerminal()) {
    ConsoleReleaseTty();
    return;
  }
  termios saved{};
  terminal.termios_saved = tcgetattr(terminal.input_fd, &saved) == 0;
  terminal.saved_termios = saved;
  terminal.utf8 = LocaleIsUtf8();
  terminal.screen = ConsoleStartTerminal(terminal.output_file, terminal.input_file);
  if (terminal.screen == nullptr) {
    ConsoleReleaseTty();
    return;
  }
  set_term(terminal.screen);
  state = ConsoleState::kTerminal;
  ConsolePrepareFatalReset();
  fatal_restore_armed = 1;
  ConsoleInstallFatalHandlers();
  if (!close_at_exit_registered) {
    std::atexit(ConsoleClose);
    close_at_exit_registered = true;
  }
  raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys, not signals
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
  ConsoleSetUpColours();
  drawn_valid = false;
  rung_bell_count = ScreenBellCount();
}

void ConsoleClose() {
  if (state == ConsoleState::kTerminal) {
    fatal_restore_armed = 0;
    endwin();
    delscreen(terminal.screen);
    if (terminal.termios_saved) tcsetattr(terminal.input_fd, TCSADRAIN, &terminal.saved_termios);
    ConsoleRemoveFatalHandlers();
  }
  ConsoleReleaseTty();
  pending_keys.clear();
  drawn_valid = false;
  state = ConsoleState::kClosed;
}

bool ConsoleIsHeadless() { return state != ConsoleState::kTerminal; }

void ConsoleRefresh() {
  if (state != ConsoleState::kTerminal) return;
  unsigned bells = ScreenBellCount();
  if (bells != rung_bell_count) {
    rung_bell_count = bells;
    beep();
  }
  std::uint64_t changes = ScreenChangeCount();
  if (drawn_valid && changes == drawn_change_count) return;
  const std::uint8_t* cells = VideoBase();
  int shown_rows = std::min(LINES, kScreenRows);
  int shown_columns = std::min(COLS, kScreenColumns);
  for (int row = 0; row < shown_rows; ++row) {
    for (int column = 0; column < shown_columns; ++column) {
      int offset = (row * kScreenColumns + column) * 2;
      if (drawn_valid && drawn_cells[offset] == cells[offset] && drawn_cells[offset + 1] == cells[offset + 1]) {
        continue;
      }
      ConsoleDrawCell(row, column, cells[offset], cells[offset + 1]);
    }
  }
  std::copy(cells, cells + kScreenBytes, drawn_cells.begin());
  drawn_valid = true;
  drawn_change_count = changes;
  int cursor_row = std::clamp(ScreenWhereY() - 1, 0, std::max(shown_rows - 1, 0));
  int cursor_column = std::clamp(ScreenWhereX() - 1, 0, std::max(shown_columns - 1, 0));
  move(cursor_row, cursor_column);
  refresh();
}

void ConsoleBeep() {
  if (state == ConsoleState::kTerminal) beep();
}

bool ConsoleKeyPressed() {
  ConsoleTakeAvailable();
  return !pending_keys.empty();
}

std::uint8_t ConsoleReadKey() {
  for (;;) {
    ConsoleTakeAvailable();
    if (!pending_keys.empty()) {
      std::uint8_t key = pending_keys.front();
      pending_keys.pop_front();
      return key;
    }
    if (!ConsoleHasInput()) return kKeyEnter;
    ConsoleWaitInput();
  }
}

bool ConsoleHungUp() { return state == ConsoleState::kTerminal && terminal.input_lost; }

int ConsoleInputFd() { return ConsoleHasInput() ? terminal.input_fd : -1; }

bool ConsoleCanDrawGlyphs() { return state == ConsoleState::kTerminal && terminal.utf8; }

void ConsoleSetGlyph(std::uint8_t c, char32_t code_point) {
  glyph_override[c] = code_point;
  drawn_valid = false;
}
