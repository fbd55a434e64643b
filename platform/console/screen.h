// The local PC text screen: 80 x 25 cells of (character, attribute) in
// memory, a cursor and a text attribute, with the BIOS teletype meaning of
// BEL, BS, CR and LF. The console (console.h) shows this memory to the sysop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kCellBytes = 2;  // the character, then its attribute
constexpr int kRowBytes = kScreenColumns * kCellBytes;
constexpr int kScreenBytes = kRowBytes * kScreenRows;

// The cell of column 1, row 1; rows are kRowBytes apart, character first.
// Scrolling only renumbers the rows in memory; they are put back in their
// order here, before anybody reads or writes the memory.
std::uint8_t* VideoBase();

// Four characters, as read from memory into the low half of a word, spread
// to the character bytes of four cells (attribute bytes zero), as the word
// is stored back on a machine of the little-endian byte order.
constexpr std::uint64_t CharactersToCells(std::uint32_t four) {
  std::uint64_t cells = four;
  cells = (cells | cells << 16) & 0x0000FFFF0000FFFF;
  return (cells | cells << 8) & 0x00FF00FF00FF00FF;
}

// The screen's memory, cursor and attribute, for the inline functions
// below: change them only through this header's functions. Row r lies at
// row_offsets[r - 1] in the cells, which is not (r - 1) * kRowBytes after a
// scroll until VideoBase() puts the rows back in order.
namespace screen_state {
extern std::array<std::uint8_t, kScreenBytes> cells;
extern std::array<int, kScreenRows> row_offsets;
extern int cursor_column;
extern int cursor_row;
extern std::uint8_t text_attr;
extern std::uint64_t change_count;
}  // namespace screen_state

// Cursor, 1-based; a position off the screen is not taken.
inline void ScreenGotoXY(int column, int row) {
  using namespace screen_state;
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  cursor_column = column;
  cursor_row = row;
  ++change_count;
}
inline int ScreenWhereX() { return screen_state::cursor_column; }
inline int ScreenWhereY() { return screen_state::cursor_row; }

inline std::uint8_t ScreenTextAttr() { return screen_state::text_attr; }
inline void ScreenSetTextAttr(std::uint8_t attribute) { screen_state::text_attr = attribute; }

// `count` characters into the cells from `cell` on, each with `attribute`.
void ScreenStoreCells(std::uint8_t* cell, const char* text, std::size_t count, std::uint8_t attribute);
// ScreenWriteRun for a run that reaches column 80 and wraps.
void ScreenWriteRunWrapping(std::string_view run);

// Teletype output at the cursor in the text attribute: BEL beeps, BS moves
// left (not past column 1), CR to column 1, LF down a row; other characters
// are stored. Wraps at column 80; the whole screen scrolls at the bottom.
void ScreenWriteChar(std::uint8_t c);
void ScreenWrite(std::string_view text);
// The same for a run of characters that are none of BEL, BS, CR and LF,
// stored a row's stretch at a time. Most runs end before column 80: they
// are stored here, without a call for the cursor's checks.
inline void ScreenWriteRun(std::string_view run) {
  using namespace screen_state;
  if (run.size() >= static_cast<std::size_t>(kScreenColumns + 1 - cursor_column)) {
    ScreenWriteRunWrapping(run);
    return;
  }
  ScreenStoreCells(cells.data() + row_offsets[cursor_row - 1] + (cursor_column - 1) * kCellBytes, run.data(),
                   run.size(), text_attr);
  cursor_column += static_cast<int>(run.size());
  ++change_count;
}

void ScreenClear();        // every cell a space in the text attribute; cursor 1,1
void ScreenClearToEol();   // from the cursor to the end of its row; cursor stays

// Rows top + 1 to bottom (whole rows, 1 <= top, bottom <= 25) move up a
// row; the characters of row bottom become spaces and its attributes stay.
// With bottom at or above top only that blanking is done.
void ScreenScrollRowsUp(int top, int bottom);

// How many times BEL was written (tests read it; the console rings it).
unsigned ScreenBellCount();

// Bumped on every change of cells or cursor, so the console knows to redraw.
std::uint64_t ScreenChangeCount();
void ScreenMarkChanged();

// Blank screen, cursor 1,1, attribute 07h; for tests.
void ScreenReset();
