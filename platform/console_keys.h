// The console's key table: what the PC keyboard gives for a key the
// terminal library decoded. Pure functions, so the table can be tested.
#pragma once

#include <cstdint>

// The bytes one key gives to ConsoleReadKey: one ordinary byte, or 0 and a
// scan code for an extended key; no bytes when the key has no PC meaning.
struct ConsoleKeyBytes {
  std::uint8_t bytes[2] = {0, 0};
  int count = 0;
};

// Scan codes of the PC extended keys the console gives.
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanF11 = 0x85;
constexpr std::uint8_t kScanF12 = 0x86;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kScanIns = 0x52;
constexpr std::uint8_t kScanDel = 0x53;
constexpr std::uint8_t kScanShiftTab = 0x0F;

constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyTab = 9;
constexpr std::uint8_t kKeyEnter = 13;
constexpr std::uint8_t kKeyCtrlC = 3;
constexpr std::uint8_t kKeyEscape = 27;
constexpr std::uint8_t kKeyDelete = 127;

// A key code of the terminal library (KEY_F(1), KEY_UP, KEY_BACKSPACE ...).
ConsoleKeyBytes ConsoleMapKeyCode(int key_code);
// A typed character: code page 437, Enter as CR, DEL and BS as BS; a
// character without a code page 437 glyph gives no bytes.
ConsoleKeyBytes ConsoleMapChar(char32_t code_point);
// A character typed with Alt (ESC prefix): the letters give 0 and the scan
// code of their key; anything else gives no bytes.
ConsoleKeyBytes ConsoleMapAltChar(char32_t code_point);
