// Shows a screen file with its control and field codes, optionally paged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void ShowFile(std::uint8_t colour, std::uint8_t pause_mode, std::uint8_t prompt_colour,
              std::string_view name, std::string_view directory);
std::string AddBackslash(std::string_view directory);
