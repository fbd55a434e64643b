// Line input and key waiting, with the sysop's function keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::uint8_t DoorGetKey();
std::string DoorReadLine(std::string_view mask, int mode, int max_length);
void PausePrompt(std::string_view text, std::uint8_t colour);
void BackspaceErase(std::uint8_t c);
void ReleaseTimeSlice();
