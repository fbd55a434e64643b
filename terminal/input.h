// Line input and key waiting, with the sysop's function keys.
//
// The caller's keys are read whole: an escape sequence of the caller's
// terminal (cursor keys, Home, End, Insert, Delete, PgUp/PgDn, the F-keys,
// in their CSI and SS3 forms) is one key that types nothing, and so is a
// character (a UTF-8 one on a code page 437 line too) that code page 437
// has no letter for; a UTF-8 letter comes as its code page 437 letter, a
// combining accent right after a letter puts the accent on it, and a lone
// line feed is Enter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/scan_codes.h"  // the sysop keys: kScanF1, kScanF10, kScanAltD

// DoorReadLine modes.
constexpr int kReadAsTyped = 0;
constexpr int kReadUpperCase = 1;
constexpr int kReadDigitsOnly = 2;

// How long the rest of an escape sequence or of a UTF-8 character may take
// to follow the byte before it; without more by then, an ESC is a lone ESC
// and the bytes of an unfinished character count one by one.
constexpr int kKeySequenceTimeoutMs = 500;

// One key: a character, or ESC for a key that types nothing (an escape
// sequence, a character without a code page 437 form, an accent).
std::uint8_t DoorGetKey();
std::string DoorReadLine(std::string_view mask, int mode, int max_length);
// DoorReadLine at a place of the screen (the cursor is put there first):
// an ANSI caller's answer that runs past the last column wraps, and its
// erase goes back over the wrap.
std::string DoorReadLineAt(int row, int column, std::string_view mask, int mode, int max_length);
void PausePrompt(std::string_view text, std::uint8_t colour);
void BackspaceErase(std::uint8_t c);
void ReleaseTimeSlice();
// Forgets the caller's last bytes (start-up; tests) and sets the key
// sequence time-out back to kKeySequenceTimeoutMs.
void ResetInputState();
// The key sequence time-out in force (tests).
void SetKeySequenceTimeoutMs(int timeout_ms);
