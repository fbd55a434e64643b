// Direct writes into the local screen memory (platform/console/screen.h), rectangles
// and scrolling, for the door's sysop screen and for setvorn alike.
// Positions count from 1, column first. A text runs on into the next row
// past column 80; cells beyond the screen memory are dropped. The cursor
// does not move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Byte offset of a cell from VideoBase(); may lie outside the screen.
std::ptrdiff_t ScreenOffset(int row, int column);
void WriteAttrText(int column, int row, std::uint8_t attribute, std::string_view text);
// The same in foreground on background (platform/console/colours.h).
void WriteAt(int column, int row, std::uint8_t foreground, std::uint8_t background, std::string_view text);
void WriteTextOnly(int column, int row, std::string_view text);
std::string RowOfChars(int count, char c);
void FillBox(int left, int top, int right, int bottom, std::uint8_t foreground, std::uint8_t background);
// The buffer holds (right - left + 1) * (bottom - top + 1) cells, two bytes each.
void CopyFromScreen(int left, int top, int right, int bottom, std::uint8_t* buffer);
void CopyToScreen(int left, int top, int right, int bottom, const std::uint8_t* buffer);
void MoveScreenBlock(int left, int top, int right, int bottom, int target_column, int target_row);
void ScrollRegion(int left, int top, int right, int bottom);

// Sets the foreground of the local text attribute and keeps its background;
// a colour above 15 sets the blink bit with the colour's low four bits.
void SetForeground(std::uint8_t colour);

// Stands in for the free memory MoveScreenBlock may take, so tests can run
// short of it; -1 means only the allocator limits it.
void SetScreenBlockLimitForTests(long limit_bytes);
