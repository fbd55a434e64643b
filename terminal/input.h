// Line input and key waiting, with the sysop's function keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/scan_codes.h"  // the sysop keys: kScanF1, kScanF10, kScanAltD

// DoorReadLine modes.
constexpr int kReadAsTyped = 0;
constexpr int kReadUpperCase = 1;
constexpr int kReadDigitsOnly = 2;


std::uint8_t DoorGetKey();
std::string DoorReadLine(std::string_view mask, int mode, int max_length);
void PausePrompt(std::string_view text, std::uint8_t colour);
void BackspaceErase(std::uint8_t c);
void ReleaseTimeSlice();
// Forgets the caller's last byte (start-up; tests).
void ResetInputState();
