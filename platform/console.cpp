// STUB: replaced by the real implementation.
#include "platform/console.h"
#include "platform/screen.h"
#include <cstdio>
void ConsoleOpen(const ConsoleOptions&) {}
void ConsoleClose() {}
bool ConsoleIsHeadless() { return true; }
void ConsoleRefresh() {}
void ConsoleBeep() {}
bool ConsoleKeyPressed() { return false; }
std::uint8_t ConsoleReadKey() { return 13; }
int ConsoleInputFd() { return -1; }
bool ConsoleCanDrawGlyphs() { return false; }
void ConsoleSetGlyph(std::uint8_t, char32_t) {}
