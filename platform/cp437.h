// Code page 437 and Unicode: the door's texts are code page 437 bytes; the
// host's terminals speak UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph a PC screen shows for the byte (control codes as their symbols).
char32_t Cp437ToUnicode(std::uint8_t c);

// The byte whose glyph is the code point, if code page 437 has one. ASCII
// code points (control characters included) map to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// The letters of code page 437 above ASCII: the accented letters, the
// currency signs among them and the sharp s (80h-A5h and E1h). Box and block
// graphics, Greek and mathematical signs are not.
constexpr bool Cp437IsLetter(std::uint8_t c) { return (c >= 0x80 && c <= 0xA5) || c == 0xE1; }

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// Decodes UTF-8 one byte at a time. A sequence broken off by a new lead or
// ASCII byte is dropped; a stray continuation or invalid byte gives U+FFFD.
class Utf8Decoder {
 public:
  // Returns a code point when the byte completes one.
  std::optional<char32_t> Push(std::uint8_t byte);
  bool Pending() const { return remaining_ > 0; }

 private:
  char32_t code_point_ = 0;
  int remaining_ = 0;
};
