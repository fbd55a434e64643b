// Applies one ANSI X3.64 escape sequence (without its ESC) to the local
// screen: colours, cursor moves, clearing, save and restore of the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The final letters that end a sequence collected from outgoing text.
constexpr std::string_view kAnsiFinalLetters = "ABCDfHJKmus";

// True for the final letters, as a table: text is looked at a byte at a time.
inline constexpr std::array<bool, 256> kIsAnsiFinalLetter = [] {
  std::array<bool, 256> table{};
  for (char c : kAnsiFinalLetters) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
constexpr bool IsAnsiFinalLetter(char c) { return kIsAnsiFinalLetter[static_cast<unsigned char>(c)]; }

void AnsiInterpret(std::string_view sequence);

// What a graphic rendition sequence (without its ESC, ending in "m") does
// to the colours, worked out once: a writer that sets the same few colours
// many times applies it as AnsiInterpret applies the sequence.
struct AnsiRendition {
  std::uint32_t keep = ~std::uint32_t{0};
  std::uint32_t set = 0;
  std::uint32_t bright = 0;
  // A sequence that resets first leaves the same colours whatever it
  // meets: those colours and their attribute, worked out once.
  bool fixed = false;
  std::uint32_t colours_after = 0;
  std::uint8_t attribute_after = 0;
};
AnsiRendition AnsiRenditionOf(std::string_view sequence);
void AnsiApplyRendition(const AnsiRendition& rendition);
std::uint8_t ParseAnsiNumber(std::string_view text);
// Bold and blink off (start-up); the colours start at 0.
void ResetAnsiState();
