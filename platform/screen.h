// The local PC text screen: 80 x 25 cells of (character, attribute) in
// memory, a cursor and a text attribute, with the BIOS teletype meaning of
// BEL, BS, CR and LF. The console (console.h) shows this memory to the sysop.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kCellBytes = 2;  // the character, then its attribute
constexpr int kRowBytes = kScreenColumns * kCellBytes;
constexpr int kScreenBytes = kRowBytes * kScreenRows;

// The cell of column 1, row 1; rows are kRowBytes apart, character first.
std::uint8_t* VideoBase();

// Four characters, as read from memory into the low half of a word, spread
// to the character bytes of four cells (attribute bytes zero), as the word
// is stored back on a machine of the little-endian byte order.
constexpr std::uint64_t CharactersToCells(std::uint32_t four) {
  std::uint64_t cells = four;
  cells = (cells | cells << 16) & 0x0000FFFF0000FFFF;
  return (cells | cells << 8) & 0x00FF00FF00FF00FF;
}

// Cursor, 1-based; a position off the screen is not taken.
void ScreenGotoXY(int column, int row);
int ScreenWhereX();
int ScreenWhereY();

std::uint8_t ScreenTextAttr();
void ScreenSetTextAttr(std::uint8_t attribute);

// Teletype output at the cursor in the text attribute: BEL beeps, BS moves
// left (not past column 1), CR to column 1, LF down a row; other characters
// are stored. Wraps at column 80; the whole screen scrolls at the bottom.
void ScreenWriteChar(std::uint8_t c);
void ScreenWrite(std::string_view text);
// The same for a run of characters that are none of BEL, BS, CR and LF,
// stored a row's stretch at a time.
void ScreenWriteRun(std::string_view run);

void ScreenClear();        // every cell a space in the text attribute; cursor 1,1
void ScreenClearToEol();   // from the cursor to the end of its row; cursor stays

// How many times BEL was written (tests read it; the console rings it).
unsigned ScreenBellCount();

// Bumped on every change of cells or cursor, so the console knows to redraw.
std::uint64_t ScreenChangeCount();
void ScreenMarkChanged();

// Blank screen, cursor 1,1, attribute 07h; for tests.
void ScreenReset();
