// Applies one ANSI X3.64 escape sequence (without its ESC) to the local
// screen: colours, cursor moves, clearing, save and restore of the cursor.
#pragma once

#include <cstdint>
#include <string_view>

// The final letters that end a sequence collected from outgoing text.
constexpr std::string_view kAnsiFinalLetters = "ABCDfHJKmus";

// True for the final letters, as a table: text is looked at a byte at a time.
constexpr bool IsAnsiFinalLetter(char c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'f': case 'H':
    case 'J': case 'K': case 'm': case 'u': case 's': return true;
    default: return false;
  }
}

void AnsiInterpret(std::string_view sequence);
std::uint8_t ParseAnsiNumber(std::string_view text);
// Bold and blink off (start-up); the colours start at 0.
void ResetAnsiState();
