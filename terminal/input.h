// Line input and key waiting, with the sysop's function keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// DoorReadLine modes.
constexpr int kReadAsTyped = 0;
constexpr int kReadUpperCase = 1;
constexpr int kReadDigitsOnly = 2;

// Scan codes of the sysop keys (after a 0 from the local keyboard).
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanAltD = 0x20;

std::uint8_t DoorGetKey();
std::string DoorReadLine(std::string_view mask, int mode, int max_length);
void PausePrompt(std::string_view text, std::uint8_t colour);
void BackspaceErase(std::uint8_t c);
void ReleaseTimeSlice();
// Forgets the caller's last byte (start-up; tests).
void ResetInputState();
