// STUB: replaced by the real implementation.
#include "terminal/direct_video.h"
std::size_t ScreenOffset(int row, int column) { return (row - 1) * 160 + (column - 1) * 2; }
void WriteAttrText(int, int, std::uint8_t, std::string_view) {}
void WriteTextOnly(int, int, std::string_view) {}
std::uint8_t MakeAttribute(std::uint8_t f, std::uint8_t b) { return b * 16 + f; }
std::string RowOfChars(int count, char c) { return std::string(count, c); }
void FillBox(int, int, int, int, std::uint8_t, std::uint8_t) {}
void CopyFromScreen(int, int, int, int, std::uint8_t*) {}
void CopyToScreen(int, int, int, int, const std::uint8_t*) {}
void MoveScreenBlock(int, int, int, int, int, int) {}
void ScrollRegion(int, int, int, int) {}
