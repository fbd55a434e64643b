// The sysop's console: shows the screen memory (screen.h) on a terminal and
// delivers the sysop's keys as the PC keyboard does (extended keys as 0
// followed by the scan code).
//
// Which terminal: the one the program runs in when standard input and output
// are a terminal that is not the caller's port; otherwise the tty named by
// LOCAL_CONSOLE; LOCAL_CONSOLE=none (always), no terminal at all, a tty that
// cannot be opened or a terminal type unknown even as "xterm" or "vt100"
// runs headless (the screen lives in memory only and no local keys come).
#pragma once

#include <cstdint>

struct ConsoleOptions {
  // Standard input/output carry the caller (FOSSIL=stdio): never use them.
  bool stdio_is_port = false;
  // Ctrl-C typed on the console raises the break flag (signals.h); when
  // false it is delivered as an ordinary key (3).
  bool ctrl_c_breaks = true;
};

// Opens the console as the options and the environment say. Restores the
// terminal on ConsoleClose, at exit and on fatal signals.
void ConsoleOpen(const ConsoleOptions& options);
void ConsoleClose();
bool ConsoleIsHeadless();

// Draws what changed in the screen memory since the last refresh, and the
// cursor. Called before every wait and delay, never per character.
void ConsoleRefresh();

// Rings the terminal bell (BEL written to the local screen).
void ConsoleBeep();

// Keyboard: a key is waiting (nothing consumed) / read one, waiting if none.
// Headless, or once the console's tty has hung up, no key will ever come:
// ConsoleReadKey then returns CR (13) at once instead of waiting forever.
bool ConsoleKeyPressed();
std::uint8_t ConsoleReadKey();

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
