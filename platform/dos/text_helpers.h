// Small text services: dates and times, numbers, code page 437 case,
// trimming, padding, words, flags, numbers read from text, file checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/clock.h"

std::string DateText();     // MM-DD-YY
std::string TimeText();     // HH:MM:SS
// The same of a given clock reading.
std::string DateTextOf(const DosDateTime& now);
std::string TimeTextOf(const DosDateTime& now);
std::string LogTimeText();  // HH:MM:SS.hh
std::string IntText(std::int32_t value);
std::string HexText(std::uint16_t value);  // four upper-case digits
// The value of an upper-case hexadecimal digit, "0".."9" or "A".."F"; -1 for
// anything else.
inline int UpperHexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char UpCaseChar(char c);
char LowCaseChar(char c);
std::string UpperCaseText(std::string_view text);
// ASCII letters only and no length cut: names and keywords of files.
char AsciiUpperChar(char c);
std::string AsciiUpperCase(std::string_view text);
std::string ProperCase(std::string_view text);
// Every control character (below 20h) made a space, so that a text from a
// drop file cannot break a line of the form or the netmail.
std::string PlainText(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Both ends, of spaces and tabs: a line of a text file as its reader sees it.
std::string Trim(std::string_view text);
std::string LeftText(std::string_view text, int count);
std::string PadLeft(std::string_view text, int width);
std::string PadRight(std::string_view text, int width);
std::string RepeatChar(char c, int count);
std::string FirstWords(std::string_view text, int count);
std::string FlagsText(std::uint8_t flags);
// The lines of a CR LF text, without their line ends; a last line that has
// no CR LF is not one.
std::vector<std::string> CrLfLines(std::string_view text);

// The decimal number at the start of a text as the platform's conversion
// reads it: leading spaces, an optional sign, digits. `end` is where the
// reading stopped; a magnitude too large to matter is held at kSaturated.
struct DecimalPrefix {
  static constexpr std::uint64_t kSaturated = std::uint64_t{1} << 62;
  bool negative = false;
  bool any_digit = false;
  std::uint64_t magnitude = 0;
  std::size_t end = 0;
};
DecimalPrefix ReadDecimal(std::string_view text);

// Text to signed 16-bit: an optional sign and digits (leading spaces
// allowed), wholly a number, else 0.
std::int16_t StrToInt(std::string_view text);
// True when the path is not empty and the file opens for reading and
// writing; it is closed again at once.
bool CanOpenFile(std::string_view path);
// The name cut to 79 characters; true when a directory search finds it.
bool FileExists(std::string_view name);
