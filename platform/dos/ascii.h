// The ASCII control characters the door and the setup send, read and
// interpret by name.
#pragma once

#include <cstdint>

constexpr std::uint8_t kCtrlC = 0x03;  // the console's break key
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;  // also what Enter gives
constexpr std::uint8_t kCtrlP = 0x10;  // an erase key of the caller's line input
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kDelete = 0x7F;
