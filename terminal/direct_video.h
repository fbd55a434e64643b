// Direct writes into the local screen memory, rectangles and scrolling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::size_t ScreenOffset(int row, int column);
void WriteAttrText(int column, int row, std::uint8_t attribute, std::string_view text);
void WriteTextOnly(int column, int row, std::string_view text);
std::uint8_t MakeAttribute(std::uint8_t foreground, std::uint8_t background);
std::string RowOfChars(int count, char c);
void FillBox(int left, int top, int right, int bottom, std::uint8_t foreground, std::uint8_t background);
void CopyFromScreen(int left, int top, int right, int bottom, std::uint8_t* buffer);
void CopyToScreen(int left, int top, int right, int bottom, const std::uint8_t* buffer);
void MoveScreenBlock(int left, int top, int right, int bottom, int target_column, int target_row);
void ScrollRegion(int left, int top, int right, int bottom);
