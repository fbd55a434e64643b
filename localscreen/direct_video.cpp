#include "localscreen/direct_video.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/console/colours.h"
#include "platform/console/screen.h"

namespace {

constexpr int kMaxRowText = 80;

long block_limit_bytes = -1;

// The cell at an offset, or nullptr when it lies outside the screen memory;
// a text that runs past row 25 must not write beyond it.
std::uint8_t* CellAtOffset(std::ptrdiff_t offset) {
  if (offset < 0 || offset + kCellBytes > kScreenBytes) return nullptr;
  return VideoBase() + offset;
}

// The first of `bytes` bytes of cells from an offset on, when all of them
// lie inside the screen memory.
std::uint8_t* CellSpanAt(std::ptrdiff_t offset, std::size_t bytes) {
  if (offset < 0 || offset + static_cast<std::ptrdiff_t>(bytes) > kScreenBytes) return nullptr;
  return VideoBase() + offset;
}

}  // namespace

std::ptrdiff_t ScreenOffset(int row, int column) {
  return static_cast<std::ptrdiff_t>(row - 1) * kRowBytes + static_cast<std::ptrdiff_t>(column - 1) * kCellBytes;
}

void WriteAttrText(int column, int row, std::uint8_t attribute, std::string_view text) {
  std::ptrdiff_t offset = ScreenOffset(row, column);
  for (char c : text) {
    if (std::uint8_t* cell = CellAtOffset(offset)) {
      cell[0] = static_cast<std::uint8_t>(c);
      cell[1] = attribute;
    }
    offset += kCellBytes;
  }
  if (!text.empty()) ScreenMarkChanged();
}

void WriteAt(int column, int row, std::uint8_t foreground, std::uint8_t background, std::string_view text) {
  WriteAttrText(column, row, TextAttribute(foreground, background), text);
}

void WriteTextOnly(int column, int row, std::string_view text) {
  std::ptrdiff_t offset = ScreenOffset(row, column);
  if (std::uint8_t* first = CellSpanAt(offset, text.size() * kCellBytes)) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Four cells at a time, their attributes kept.
      for (; i + 4 <= text.size(); i += 4, first += 4 * kCellBytes) {
        std::uint32_t four = 0;
        std::uint64_t cells = 0;
        std::memcpy(&four, text.data() + i, 4);
        std::memcpy(&cells, first, 8);
        cells = (cells & 0xFF00FF00FF00FF00) | CharactersToCells(four);
        std::memcpy(first, &cells, 8);
      }
    }
    for (; i < text.size(); ++i, first += kCellBytes) *first = static_cast<std::uint8_t>(text[i]);
    if (!text.empty()) ScreenMarkChanged();
    return;
  }
  for (char c : text) {
    if (std::uint8_t* cell = CellAtOffset(offset)) cell[0] = static_cast<std::uint8_t>(c);
    offset += kCellBytes;
  }
  if (!text.empty()) ScreenMarkChanged();
}


std::string RowOfChars(int count, char c) { return std::string(static_cast<std::size_t>(std::clamp(count, 0, kMaxRowText)), c); }

void FillBox(int left, int top, int right, int bottom, std::uint8_t foreground, std::uint8_t background) {
  int width = std::min(right, kScreenColumns) - left + 1;
  const std::uint8_t attribute = TextAttribute(foreground, background);
  for (int row = top; row <= bottom; ++row) WriteAttrText(left, row, attribute, RowOfChars(width, ' '));
}

void CopyFromScreen(int left, int top, int right, int bottom, std::uint8_t* buffer) {
  for (int row = top; row <= bottom; ++row) {
    const std::size_t span = static_cast<std::size_t>(right - left + 1) * kCellBytes;
    if (std::uint8_t* first = CellSpanAt(ScreenOffset(row, left), span)) {
      std::memcpy(buffer, first, span);
      buffer += span;
      continue;
    }
    for (int column = left; column <= right; ++column) {
      if (const std::uint8_t* cell = CellAtOffset(ScreenOffset(row, column))) {
        buffer[0] = cell[0];
        buffer[1] = cell[1];
      } else {
        buffer[0] = ' ';
        buffer[1] = 0;
      }
      buffer += kCellBytes;
    }
  }
}

void CopyToScreen(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
  for (int row = top; row <= bottom; ++row) {
    const std::size_t span = static_cast<std::size_t>(right - left + 1) * kCellBytes;
    if (std::uint8_t* first = CellSpanAt(ScreenOffset(row, left), span)) {
      std::memcpy(first, buffer, span);
      buffer += span;
      continue;
    }
    for (int column = left; column <= right; ++column) {
      if (std::uint8_t* cell = CellAtOffset(ScreenOffset(row, column))) {
        cell[0] = buffer[0];
        cell[1] = buffer[1];
      }
      buffer += kCellBytes;
    }
  }
  ScreenMarkChanged();
}

void MoveScreenBlock(int left, int top, int right, int bottom, int target_column, int target_row) {
  if (right < left || bottom < top) return;
  long size = static_cast<long>(right - left + 1) * (bottom - top + 1) * kCellBytes;
  if (block_limit_bytes >= 0 && size > block_limit_bytes) return;
  // Whole rows are one stretch of the screen memory: moved in one go.
  const bool whole_rows = left == 1 && right == kScreenColumns && target_column == 1;
  const int target_bottom = target_row + bottom - top;
  if (whole_rows && top >= 1 && target_row >= 1 && bottom <= kScreenRows && target_bottom <= kScreenRows) {
    std::memmove(VideoBase() + ScreenOffset(target_row, 1), VideoBase() + ScreenOffset(top, 1),
                 static_cast<std::size_t>(size));
    ScreenMarkChanged();
    return;
  }
  // A block of the screen's size or less (every scroll) uses a buffer of
  // its own; a larger one is taken from the heap, and too little memory for
  // it leaves the screen as it is.
  static std::uint8_t screen_sized[kScreenBytes];
  std::unique_ptr<std::uint8_t[]> allocated;
  std::uint8_t* buffer = screen_sized;
  if (size > kScreenBytes) {
    allocated.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    if (!allocated) return;
    buffer = allocated.get();
  }
  CopyFromScreen(left, top, right, bottom, buffer);
  CopyToScreen(target_column, target_row, target_column + right - left, target_row + bottom - top, buffer);
}

void ScrollRegion(int left, int top, int right, int bottom) {
  // Whole rows inside the screen (every scroll of the text area) are
  // renumbered, not moved, when the block may be moved at all.
  const long size = static_cast<long>(bottom - top) * kRowBytes;
  if (left == 1 && right == kScreenColumns && top >= 1 && bottom >= 1 && bottom <= kScreenRows &&
      (block_limit_bytes < 0 || size <= block_limit_bytes || top >= bottom)) {
    ScreenScrollRowsUp(top, bottom);
    return;
  }
  static const std::string spaces(kMaxRowText, ' ');
  MoveScreenBlock(left, top + 1, right, bottom, left, top);
  WriteTextOnly(left, bottom, std::string_view(spaces).substr(0, static_cast<std::size_t>(
                                                                      std::clamp(right - left + 1, 0, kMaxRowText))));
}

void SetForeground(std::uint8_t colour) {
  std::uint8_t foreground = (colour & 0xF0) ? static_cast<std::uint8_t>((colour & 0x0F) | 0x80) : colour;
  std::uint8_t attribute = static_cast<std::uint8_t>((ScreenTextAttr() & 0x70) | foreground);
  ScreenSetTextAttr(attribute);
}

void SetScreenBlockLimitForTests(long limit_bytes) { block_limit_bytes = limit_bytes; }
