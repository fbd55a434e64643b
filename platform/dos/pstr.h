// Counted strings: a length byte and up to N characters of code page 437.
// Assigning a longer text keeps its first N characters; several behaviours
// of the door depend on that truncation, so every record field is a PStr.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t N>
class PStr {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  // Bytes the string takes in a file record: length byte plus capacity.
  static constexpr std::size_t kRecordSize = N + 1;

  PStr() = default;
  PStr(std::string_view text) { Assign(text); }
  PStr(const std::string& text) { Assign(text); }
  PStr(const char* text) { Assign(text); }

  PStr& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  PStr& operator=(const std::string& text) { return *this = std::string_view(text); }
  PStr& operator=(const char* text) { return *this = std::string_view(text); }

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length_, data_.begin());
  }

  std::string_view View() const { return {data_.data(), length_}; }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  char operator[](std::size_t index) const { return data_[index]; }

  friend bool operator==(const PStr& a, std::string_view b) { return a.View() == b; }

  // Reads kRecordSize bytes; a length byte above N is clamped to N.
  void Load(const std::uint8_t* bytes) {
    length_ = std::min<std::uint8_t>(bytes[0], static_cast<std::uint8_t>(N));
    std::copy_n(bytes + 1, length_, reinterpret_cast<std::uint8_t*>(data_.data()));
  }
  // Writes kRecordSize bytes: the length, the characters, zeros after them.
  void Store(std::uint8_t* bytes) const {
    bytes[0] = length_;
    std::fill_n(bytes + 1, N, std::uint8_t{0});
    std::copy_n(reinterpret_cast<const std::uint8_t*>(data_.data()), length_, bytes + 1);
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> data_{};
};

using PStr255 = PStr<255>;

// Keeps the first 255 characters, as every PStr[255] result does.
inline std::string Cut255(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}
