// The sysop's console: shows the screen memory (screen.h) on a terminal and
// delivers the sysop's keys as the PC keyboard does (extended keys as 0
// followed by the scan code).
//
// Which terminal: the tty named by LOCAL_CONSOLE, whatever else is open;
// otherwise (or when that tty cannot be opened) the one the program runs in
// when standard input and output are a terminal that is not the caller's
// port. Its type: LOCAL_CONSOLE_TERM, else TERM, else xterm.
// LOCAL_CONSOLE=none (always), no terminal at all, a tty that cannot be
// opened, a type that is unknown or cannot address the cursor, or a
// terminal smaller than 80 x 24 runs headless (the screen lives in memory
// only and no local keys come). On 80 x 24 the first row is not shown.
//
// Keys are decoded by the console's own decoder (console_keys.h). When the
// console leaves the terminal, the last screen's text is written to it (on
// a terminal without an alternate screen, after clearing the drawn one), so
// it stays readable and what comes next starts on a line of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console_keys.h"

struct ConsoleOptions {
  // Standard input/output carry the caller (FOSSIL=stdio): never use them.
  bool stdio_is_port = false;
  // Ctrl-C typed on the console raises the break flag (signals.h); when
  // false it is delivered as an ordinary key (3).
  bool ctrl_c_breaks = true;
  // The sysop's terminal (LOCAL_CONSOLE): a tty's path, before standard
  // I/O; "none" for no console even on a terminal; empty: none named.
  std::string local_console;
  // The console's terminal type (LOCAL_CONSOLE_TERM, else TERM); empty: xterm.
  std::string terminal_type;
  // The host names a locale (LC_ALL, LC_CTYPE or LANG). When it names none
  // and its locale is not UTF-8, a terminal type that takes UTF-8 gets C.UTF-8.
  bool locale_named = true;
  // Asks the terminal to mark pasted text (bracketed paste), so a paste is
  // never taken for the detach key.
  bool bracketed_paste = false;
  // A control key that, typed and not pasted, ends the watching
  // (ConsoleDetachRequested) instead of being queued; 0 for none.
  std::uint8_t detach_key = 0;
};

// The console's settings as the environment gives them, for a program to
// read once at start-up: LOCAL_CONSOLE, LOCAL_CONSOLE_TERM before TERM, and
// whether LC_ALL, LC_CTYPE or LANG names a locale.
ConsoleOptions ConsoleOptionsFromEnvironment();

// Opens the console as the options say. Restores the
// terminal on ConsoleClose, at exit and on fatal signals.
void ConsoleOpen(const ConsoleOptions& options);
void ConsoleClose();
bool ConsoleIsHeadless();

// Why the last ConsoleOpen runs headless.
enum class ConsoleRefusal {
  kNone,                 // it has a terminal
  kNoTerminal,           // none there, none named, or LOCAL_CONSOLE=none
  kCannotAddressCursor,  // the terminal type is unknown or cannot place the cursor
  kTooSmall,             // fewer than 80 columns or 24 rows
};
struct ConsoleHeadlessReason {
  ConsoleRefusal refusal = ConsoleRefusal::kNone;
  std::string terminal_type;  // the type tried
  int found_rows = 0;  // the size found, for kTooSmall
  int found_columns = 0;
  // LOCAL_CONSOLE named a tty that could not be used (why); set even when
  // the console found another terminal.
  std::string local_console_error;
};
// Why the last ConsoleOpen runs headless (kNone: it has a terminal), and
// what was wrong with the tty LOCAL_CONSOLE named.
ConsoleHeadlessReason ConsoleWhyHeadless();

// How the console draws characters (for the debug log): UTF-8 from the
// locale or chosen for the terminal, the terminal's line drawing, or ASCII
// look-alikes. Empty when headless.
std::string ConsoleCharacterSet();

// Draws what changed in the screen memory since the last refresh, and the
// cursor. Called before every wait and delay, never per character. After a
// change of the terminal's size (SIGWINCH), everything is drawn again.
void ConsoleRefresh();

// The first of the 25 screen rows (0-based) a terminal of this many rows
// shows: on fewer than 25 the top rows give way, so the status line (rows
// 24 and 25) and the text written last stay in view.
int ConsoleFirstShownRow(int terminal_rows);

// The text written after the console leaves the terminal: the
// screen's rows (trailing blanks already cut), blank rows at the top and
// bottom left out and each run of blank rows between folded to one, each
// row ended by CR LF, so the closing lines stay in view on 24 rows.
std::string ConsoleLastScreenText(const std::vector<std::string>& rows);

// Rings the terminal bell (BEL written to the local screen).
void ConsoleBeep();

// Shows a line for the sysop (printable ASCII) for shown_ms, on the
// terminal only: below the screen when the terminal has a row to spare,
// else over the right end of the screen's last row shown, in reverse. The
// screen memory (what the caller and the status line hold) is untouched;
// when the time is up the cells under it are drawn again. A new notice
// replaces the one shown. Headless, nothing.
void ConsoleShowNotice(const std::string& text, std::uint64_t shown_ms);

// Keyboard: a key is waiting (nothing consumed) / read one, waiting if none.
// Headless, or once the console's tty has hung up, no key will ever come:
// ConsoleReadKey then returns CR (13) at once instead of waiting forever.
bool ConsoleKeyPressed();
std::uint8_t ConsoleReadKey();
// True when keys already read from the terminal wait (nothing is read here).
bool ConsoleKeysBuffered();
// True once the detach key of the options was typed; the keys typed before
// it are queued, none after it.
bool ConsoleDetachRequested();
// Queues keys from elsewhere (a watcher of the sysop's screen) as if typed
// at the console, Ctrl-C included; headless too.
void ConsoleQueueKeys(const std::vector<ConsoleKeyBytes>& keys);

// Descriptor to wait on for console input; -1 when headless or once the
// tty has hung up (so a poll on it does not spin).
int ConsoleInputFd();

// True once the console's tty has hung up: its keys are gone for good.
bool ConsoleHungUp();

// True when the console can draw the setup program's own glyphs (a UTF-8
// terminal): character 2 as the copyright sign, 145 and 146 as a raised T, M.
bool ConsoleCanDrawGlyphs();
// Draws a character with another glyph from now on (the setup program's
// loaded glyphs); 0 restores the code page 437 glyph.
void ConsoleSetGlyph(std::uint8_t c, char32_t code_point);
