#include "platform/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/colours.h"

namespace {

constexpr std::uint8_t kDefaultAttribute = TextAttribute(kLightGrey, kBlack);

std::array<std::uint8_t, kScreenBytes> cells = [] {
  std::array<std::uint8_t, kScreenBytes> blank{};
  for (int i = 0; i < kScreenBytes; i += 2) {
    blank[i] = ' ';
    blank[i + 1] = kDefaultAttribute;
  }
  return blank;
}();
int cursor_column = 1;
int cursor_row = 1;
std::uint8_t text_attr = kDefaultAttribute;
unsigned bell_count = 0;
std::uint64_t change_count = 0;

std::uint8_t* CellAt(int column, int row) {
  return cells.data() + (row - 1) * kScreenColumns * 2 + (column - 1) * 2;
}

void ScrollUp() {
  std::memmove(cells.data(), cells.data() + kScreenColumns * 2, (kScreenRows - 1) * kScreenColumns * 2);
  std::uint8_t* last = CellAt(1, kScreenRows);
  for (int i = 0; i < kScreenColumns; ++i) {
    last[i * 2] = ' ';
    last[i * 2 + 1] = text_attr;
  }
}

void LineFeed() {
  if (cursor_row < kScreenRows) {
    ++cursor_row;
  } else {
    ScrollUp();
  }
}

// Characters into cells of the current attribute, four cells a store; the
// last four of a text of four or more are stored again as a whole.
void WriteCells(std::uint8_t* cell, std::string_view text) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t attributes = std::uint64_t{0x0100010001000100} * text_attr;
    const auto four_at = [&](std::size_t at) {
      std::uint32_t four = 0;
      std::memcpy(&four, text.data() + at, 4);
      const std::uint64_t stored = CharactersToCells(four) | attributes;
      std::memcpy(cell + at * 2, &stored, 8);
    };
    if (text.size() >= 4) {
      for (; i + 4 <= text.size(); i += 4) four_at(i);
      if (i < text.size()) four_at(text.size() - 4);
      return;
    }
  }
  for (; i < text.size(); ++i, cell += 2) {
    cell[0] = static_cast<std::uint8_t>(text[i]);
    cell[1] = text_attr;
  }
}

}  // namespace

std::uint8_t* VideoBase() { return cells.data(); }

void ScreenGotoXY(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  cursor_column = column;
  cursor_row = row;
  ++change_count;
}

int ScreenWhereX() { return cursor_column; }
int ScreenWhereY() { return cursor_row; }
std::uint8_t ScreenTextAttr() { return text_attr; }
void ScreenSetTextAttr(std::uint8_t attribute) { text_attr = attribute; }

void ScreenWriteChar(std::uint8_t c) {
  ++change_count;
  switch (c) {
    case 7:
      ++bell_count;
      return;
    case 8:
      if (cursor_column > 1) --cursor_column;
      return;
    case 13:
      cursor_column = 1;
      return;
    case 10:
      LineFeed();
      return;
    default:
      break;
  }
  std::uint8_t* cell = CellAt(cursor_column, cursor_row);
  cell[0] = c;
  cell[1] = text_attr;
  if (++cursor_column > kScreenColumns) {
    cursor_column = 1;
    LineFeed();
  }
}

void ScreenWriteRun(std::string_view run) {
  while (!run.empty()) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - cursor_column + 1);
    const std::size_t count = std::min(room, run.size());
    WriteCells(CellAt(cursor_column, cursor_row), run.substr(0, count));
    run.remove_prefix(count);
    cursor_column += static_cast<int>(count);
    if (cursor_column > kScreenColumns) {
      cursor_column = 1;
      LineFeed();
    }
  }
  ++change_count;
}

void ScreenWrite(std::string_view text) {
  for (char c : text) ScreenWriteChar(static_cast<std::uint8_t>(c));
}

void ScreenClear() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = text_attr;
  }
  cursor_column = 1;
  cursor_row = 1;
  ++change_count;
}

void ScreenClearToEol() {
  std::uint8_t* cell = CellAt(cursor_column, cursor_row);
  for (int column = cursor_column; column <= kScreenColumns; ++column, cell += 2) {
    cell[0] = ' ';
    cell[1] = text_attr;
  }
  ++change_count;
}

unsigned ScreenBellCount() { return bell_count; }
std::uint64_t ScreenChangeCount() { return change_count; }
void ScreenMarkChanged() { ++change_count; }

void ScreenReset() {
  text_attr = kDefaultAttribute;
  ScreenClear();
  bell_count = 0;
}
