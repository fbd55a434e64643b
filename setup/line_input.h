// Line input for the setup answers: echoed at the cursor in the current
// colour, edited with the usual keys, ended with Enter.
#pragma once

#include <cstddef>
#include <string>

#include "platform/pstr.h"

// Scan codes of the editing keys that come as extended keys.
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDelete = 83;

// Reads one line of at most `capacity` characters; further characters are
// dropped without an echo. Ends with the cursor at the start of the next row.
std::string ReadLineInput(std::size_t capacity);

template <std::size_t N>
void ReadLineInto(PStr<N>& field) {
  field = ReadLineInput(N);
}
