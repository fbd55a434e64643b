#include "platform/console_keys.h"

#include <array>
#include <curses.h>

#include "platform/cp437.h"

namespace {

struct KeyCodeEntry {
  int key_code = 0;
  std::uint8_t scan_code = 0;
};

// Terminal library key codes and the PC scan codes of the same keys; the
// keypad's corner keys (A1, A3, C1, C3) are Home, PgUp, End and PgDn.
constexpr std::array<KeyCodeEntry, 27> kExtendedKeys = {{
    {KEY_F(1), 0x3B},     {KEY_F(2), 0x3C},     {KEY_F(3), 0x3D},     {KEY_F(4), 0x3E},
    {KEY_F(5), 0x3F},     {KEY_F(6), 0x40},     {KEY_F(7), 0x41},     {KEY_F(8), 0x42},
    {KEY_F(9), 0x43},     {KEY_F(10), kScanF10}, {KEY_F(11), kScanF11}, {KEY_F(12), kScanF12},
    {KEY_UP, kScanUp},    {KEY_DOWN, kScanDown}, {KEY_LEFT, kScanLeft}, {KEY_RIGHT, kScanRight},
    {KEY_HOME, kScanHome}, {KEY_END, kScanEnd},  {KEY_PPAGE, kScanPgUp}, {KEY_NPAGE, kScanPgDn},
    {KEY_IC, kScanIns},   {KEY_DC, kScanDel},    {KEY_A1, kScanHome},   {KEY_A3, kScanPgUp},
    {KEY_C1, kScanEnd},   {KEY_C3, kScanPgDn},   {KEY_BTAB, kScanShiftTab},
}};

// The letter rows of the PC keyboard and the scan code of each row's first key.
struct LetterRow {
  const char* letters = "";
  std::uint8_t first_scan_code = 0;
};
constexpr std::array<LetterRow, 3> kLetterRows = {{
    {"qwertyuiop", 0x10},
    {"asdfghjkl", 0x1E},
    {"zxcvbnm", 0x2C},
}};

ConsoleKeyBytes OneByte(std::uint8_t byte) {
  ConsoleKeyBytes key;
  key.bytes[0] = byte;
  key.count = 1;
  return key;
}

ConsoleKeyBytes Extended(std::uint8_t scan_code) {
  ConsoleKeyBytes key;
  key.bytes[0] = 0;
  key.bytes[1] = scan_code;
  key.count = 2;
  return key;
}

}  // namespace

ConsoleKeyBytes ConsoleMapKeyCode(int key_code) {
  if (key_code == KEY_BACKSPACE) return OneByte(kKeyBackspace);
  if (key_code == KEY_ENTER) return OneByte(kKeyEnter);
  for (const KeyCodeEntry& entry : kExtendedKeys) {
    if (entry.key_code == key_code) return Extended(entry.scan_code);
  }
  return ConsoleKeyBytes{};
}

ConsoleKeyBytes ConsoleMapChar(char32_t code_point) {
  if (code_point == U'\n' || code_point == U'\r') return OneByte(kKeyEnter);
  if (code_point == kKeyDelete || code_point == kKeyBackspace) return OneByte(kKeyBackspace);
  std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
  if (!byte) return ConsoleKeyBytes{};
  return OneByte(*byte);
}

ConsoleKeyBytes ConsoleMapAltChar(char32_t code_point) {
  char32_t lower = code_point;
  if (lower >= U'A' && lower <= U'Z') lower = lower - U'A' + U'a';
  for (const LetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      if (static_cast<char32_t>(row.letters[i]) == lower) {
        return Extended(static_cast<std::uint8_t>(row.first_scan_code + i));
      }
    }
  }
  return ConsoleKeyBytes{};
}
