// Runs of characters found several at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// The length of the front of `text` whose characters are all in `run`, a
// table that holds every character from the space up: eight at a time up
// to the first character below the space, which the table then decides.
// `low` sees each character of the run below the space.
template <class Low>
std::size_t RunLength(std::string_view text, const std::array<bool, 256>& run, Low low) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  std::size_t end = 0;
  while (end + 8 <= text.size()) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, text.data() + end, 8);
    // The top bit of each byte below the space, and of no byte before the
    // first of them (a borrow only comes from such a byte).
    const std::uint64_t below = (eight - kEachByte * ' ') & ~eight & (kEachByte * 0x80);
    if (below == 0) {
      end += 8;
      continue;
    }
    // The first of them in memory is the lowest byte only in this byte order.
    if constexpr (std::endian::native != std::endian::little) break;
    end += static_cast<std::size_t>(std::countr_zero(below)) / 8;
    if (!run[static_cast<std::uint8_t>(text[end])]) return end;
    low(text[end]);
    ++end;
  }
  for (; end < text.size() && run[static_cast<std::uint8_t>(text[end])]; ++end) {
    if (static_cast<std::uint8_t>(text[end]) < ' ') low(text[end]);
  }
  return end;
}

inline std::size_t RunLength(std::string_view text, const std::array<bool, 256>& run) {
  return RunLength(text, run, [](char) {});
}
