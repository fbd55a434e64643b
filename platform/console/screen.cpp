#include "platform/console/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console/colours.h"

namespace {

constexpr std::uint8_t kDefaultAttribute = TextAttribute(kLightGrey, kBlack);

}  // namespace

namespace screen_state {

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
std::uint64_t change_count = 0;

constexpr std::array<int, kScreenRows> kRowsInOrder = [] {
  std::array<int, kScreenRows> offsets{};
  for (int row = 0; row < kScreenRows; ++row) offsets[row] = row * kRowBytes;
  return offsets;
}();
std::array<int, kScreenRows> row_offsets = kRowsInOrder;

}  // namespace screen_state

using namespace screen_state;

namespace {

unsigned bell_count = 0;
bool rows_in_order = true;

std::uint8_t* CellAt(int column, int row) { return cells.data() + row_offsets[row - 1] + (column - 1) * kCellBytes; }

// Rows top + 1 to bottom take the memory of the row above; row bottom
// takes that of row top, and returns it.
std::uint8_t* RotateRowsUp(int top, int bottom) {
  const int first = row_offsets[top - 1];
  std::memmove(&row_offsets[top - 1], &row_offsets[top], static_cast<std::size_t>(bottom - top) * sizeof(int));
  row_offsets[bottom - 1] = first;
  rows_in_order = false;
  return cells.data() + first;
}

void PutRowsInOrder() {
  static std::array<std::uint8_t, kScreenBytes> in_order;
  for (int row = 0; row < kScreenRows; ++row) {
    std::memcpy(in_order.data() + row * kRowBytes, cells.data() + row_offsets[row], kRowBytes);
  }
  cells = in_order;
  row_offsets = kRowsInOrder;
  rows_in_order = true;
}

// `count` cells from `cell` on blanked: spaces in `attribute`, eight or
// four cells a store, the last eight or four stored again as a whole.
void BlankCells(std::uint8_t* cell, int count, std::uint8_t attribute) {
#if defined(__SSE2__)
  if (count >= 8) {
    const __m128i eight = _mm_set1_epi16(static_cast<short>(' ' | attribute << 8));
    int i = 0;
    for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i * 2), eight);
    if (i < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + (count - 8) * 2), eight);
    return;
  }
#endif
  if (count >= 4) {
    const std::uint8_t four[8] = {' ', attribute, ' ', attribute, ' ', attribute, ' ', attribute};
    int i = 0;
    for (; i + 4 <= count; i += 4) std::memcpy(cell + i * 2, four, 8);
    if (i < count) std::memcpy(cell + (count - 4) * 2, four, 8);
    return;
  }
  for (int i = 0; i < count; ++i) {
    cell[i * 2] = ' ';
    cell[i * 2 + 1] = attribute;
  }
}

void ScrollUp() { BlankCells(RotateRowsUp(1, kScreenRows), kScreenColumns, text_attr); }

void LineFeed() {
  if (cursor_row < kScreenRows) {
    ++cursor_row;
  } else {
    ScrollUp();
  }
}

}  // namespace

void ScreenStoreCells(std::uint8_t* cell, const char* text, std::size_t count, std::uint8_t attribute) {
#if defined(__SSE2__)
  // Characters and attributes interleaved by the vector unit, sixteen or
  // eight or four cells a store; a last part that is short of that is
  // stored again as the last whole one, overlapping what is already there.
  const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
  const auto eight_at = [&](std::size_t at) {
    const __m128i characters = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at * 2), _mm_unpacklo_epi8(characters, attributes));
  };
  if (count >= 8) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
      const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i * 2), _mm_unpacklo_epi8(characters, attributes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i * 2 + 16), _mm_unpackhi_epi8(characters, attributes));
    }
    if (i + 8 <= count) {
      eight_at(i);
      i += 8;
    }
    if (i < count) eight_at(count - 8);
    return;
  }
  if (count >= 4) {
    const auto four_at = [&](std::size_t at) {
      std::int32_t four = 0;
      std::memcpy(&four, text + at, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(cell + at * 2),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), attributes));
    };
    four_at(0);
    four_at(count - 4);
    return;
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    // Four cells a store; the last four of a text of four or more are
    // stored again as a whole.
    const std::uint64_t attributes = std::uint64_t{0x0100010001000100} * attribute;
    const auto four_at = [&](std::size_t at) {
      std::uint32_t four = 0;
      std::memcpy(&four, text + at, 4);
      const std::uint64_t stored = CharactersToCells(four) | attributes;
      std::memcpy(cell + at * 2, &stored, 8);
    };
    if (count >= 4) {
      std::size_t i = 0;
      for (; i + 4 <= count; i += 4) four_at(i);
      if (i < count) four_at(count - 4);
      return;
    }
  }
#endif
  for (std::size_t i = 0; i < count; ++i, cell += 2) {
    cell[0] = static_cast<std::uint8_t>(text[i]);
    cell[1] = attribute;
  }
}

std::uint8_t* VideoBase() {
  if (!rows_in_order) PutRowsInOrder();
  return cells.data();
}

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

void ScreenWriteRunWrapping(std::string_view run) {
  while (!run.empty()) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - cursor_column + 1);
    const std::size_t count = std::min(room, run.size());
    ScreenStoreCells(CellAt(cursor_column, cursor_row), run.data(), count, text_attr);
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
  row_offsets = kRowsInOrder;
  rows_in_order = true;
  BlankCells(cells.data(), kScreenColumns * kScreenRows, text_attr);
  cursor_column = 1;
  cursor_row = 1;
  ++change_count;
}

void ScreenClearToEol() {
  BlankCells(CellAt(cursor_column, cursor_row), kScreenColumns + 1 - cursor_column, text_attr);
  ++change_count;
}

void ScreenScrollRowsUp(int top, int bottom) {
  std::uint8_t* blank = CellAt(1, bottom);
  const std::uint8_t* attributes = blank;
  if (top < bottom) {
    blank = RotateRowsUp(top, bottom);
    attributes = CellAt(1, bottom - 1);  // the row that moved up from bottom
  }
  // Spaces in the attributes the row had, eight or four cells a store.
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi16(' ');
  const __m128i attribute_bytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (int at = 0; at < kRowBytes; at += 16) {
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attributes + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blank + at), _mm_or_si128(_mm_and_si128(now, attribute_bytes), spaces));
  }
#else
  const std::uint8_t four_spaces[8] = {' ', 0, ' ', 0, ' ', 0, ' ', 0};
  const std::uint8_t attribute_bytes[8] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
  std::uint64_t spaces = 0;
  std::uint64_t mask = 0;
  std::memcpy(&spaces, four_spaces, 8);
  std::memcpy(&mask, attribute_bytes, 8);
  for (int at = 0; at < kRowBytes; at += 8) {
    std::uint64_t cells_now = 0;
    std::memcpy(&cells_now, attributes + at, 8);
    cells_now = (cells_now & mask) | spaces;
    std::memcpy(blank + at, &cells_now, 8);
  }
#endif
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
