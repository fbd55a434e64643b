// Applies one ANSI escape sequence (without its ESC) to the local screen.
#pragma once

#include <cstdint>
#include <string_view>

void AnsiInterpret(std::string_view sequence);
std::uint8_t ParseAnsiNumber(std::string_view text);
// Bold and blink off (start-up); the colours start at 0.
void ResetAnsiState();
