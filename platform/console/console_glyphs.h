// What the console draws for a code page 437 byte: its Unicode glyph on a
// UTF-8 terminal, or a plain ASCII look-alike where the locale is not UTF-8.
#pragma once

#include <cstdint>

// The Unicode glyph of a screen byte; 0 and 255 are drawn as a space.
char32_t ConsoleUnicodeGlyph(std::uint8_t c);
// An ASCII character that looks like the byte's glyph ('+', '-', '|', '#').
char ConsoleAsciiGlyph(std::uint8_t c);
// The VT100 line-drawing character (as terminfo's acsc names it: 'q' for a
// horizontal line, 'l' for the upper left corner ...) that draws a box or
// block byte; 0 for bytes that are not box drawing. Double lines are drawn single.
char ConsoleLineDrawingCode(std::uint8_t c);
