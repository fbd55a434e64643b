// The 16 colours of the PC text screen, by their numbers: 0-7 for
// foreground and background, 8-15 the bright ones for the foreground only.
#pragma once

#include <cstdint>

enum Colour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// A screen cell's attribute byte: the background in the high half (its top
// bit the blink), the foreground in the low. The one place an attribute is
// made from two colours.
constexpr std::uint8_t TextAttribute(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<std::uint8_t>((background & 0x0F) << 4 | (foreground & 0x0F));
}
