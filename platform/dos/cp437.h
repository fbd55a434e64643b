// Code page 437 and Unicode: the door's texts are code page 437 bytes; the
// host's terminals speak UTF-8.
#pragma once

#include <array>
#include <cstddef>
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

// Strict UTF-8, for the caller's line and the console: shortest forms only,
// no surrogates (D800h-DFFFh), nothing above U+10FFFF. DecodeUtf8 reads the
// character at the start of the bytes.
struct Utf8Step {
  enum class Kind {
    kCharacter,      // code_point, in length bytes
    kIncomplete,     // a well begun character whose other bytes are still to come
    kMalformed,      // length bytes that begin no character: a byte that is never a
                     // lead (a stray continuation, C0h, C1h, F5h-FFh), or a lead and
                     // the continuations before the byte that broke it off
    kNotACharacter,  // a whole sequence of length bytes whose value is an overlong
                     // form, a surrogate or above U+10FFFF
  };
  Kind kind = Kind::kIncomplete;
  char32_t code_point = 0;
  std::size_t length = 0;  // the bytes the step takes; none while incomplete
};
Utf8Step DecodeUtf8(std::string_view bytes);

// DecodeUtf8 on bytes that come one at a time, a character split across
// reads included. An invalid sequence (malformed, or no character) gives
// nothing; the byte that broke a sequence off starts afresh.
class Utf8Decoder {
 public:
  // Returns a code point when the byte completes one.
  std::optional<char32_t> Push(std::uint8_t byte);

 private:
  std::array<char, 4> pending_{};
  std::size_t size_ = 0;
};
