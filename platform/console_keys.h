// The console's keys: what the PC keyboard gives for what a terminal sends.
// The decoder is a pure state machine (bytes in, PC keys out), so it can be
// tested with tables of byte sequences, split reads included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan_codes.h"

// No key's escape sequence is longer: the decoder never keeps more bytes.
constexpr std::size_t kConsoleLongestSequence = 64;

// The bytes one key gives to ConsoleReadKey: one ordinary byte, or 0 and a
// scan code for an extended key; no bytes when the key has no PC meaning.
struct ConsoleKeyBytes {
  std::uint8_t bytes[2] = {0, 0};
  int count = 0;
};

bool operator==(const ConsoleKeyBytes& a, const ConsoleKeyBytes& b);

// A key code of the terminal library (KEY_F(1), KEY_UP, KEY_BACKSPACE ...);
// the keypad's corners and centre (KEY_A1 ... KEY_C3) type their digits.
ConsoleKeyBytes ConsoleMapKeyCode(int key_code);
// A typed character: code page 437, Enter as CR, DEL and BS as BS; a
// character without a code page 437 glyph gives no bytes.
ConsoleKeyBytes ConsoleMapChar(char32_t code_point);
// A character typed with Alt (ESC prefix): the letters give 0 and the scan
// code of their key; anything else gives no bytes.
ConsoleKeyBytes ConsoleMapAltChar(char32_t code_point);

// Decodes what a terminal sends: the escape sequences of the common
// terminals (xterm in normal and application cursor and keypad mode, VT220,
// the Linux console, rxvt, screen and tmux, xterm's modifier forms), the
// sequences added from the terminal's own description on top, Alt-letter as
// ESC and the letter, UTF-8 (or Latin-1) characters, control keys, CR LF as
// one Enter. An escape sequence that is in no table is consumed whole by the
// CSI and SS3 grammar; one longer than any key's is dropped whole. OSC, DCS,
// APC, PM and SOS strings (the terminal's replies) are consumed up to ST or
// BEL. Of the modifiers, Meta is dropped; Ctrl wins over Alt, Alt over Shift.
struct ConsoleKeyDecoder {
  struct Sequence {
    std::string bytes;
    ConsoleKeyBytes key;
  };
  std::vector<Sequence> added;  // from the terminal description; before the built-in table
  bool utf8 = true;             // the terminal sends UTF-8; otherwise UTF-8 where valid, else Latin-1
  std::string pending;          // an unfinished escape sequence or character
  bool swallow_tail = false;    // the rest of a timed-out or overlong CSI sequence is still coming
  bool in_string = false;       // inside a terminal's OSC, DCS, APC, PM or SOS string
  bool after_cr = false;        // the last byte was CR: a LF right after it is the same Enter
};

// The decoder's built-in sequences and their keys, in table order.
struct ConsoleBuiltInKey {
  std::string_view bytes;
  ConsoleKeyBytes key;
};
std::vector<ConsoleBuiltInKey> ConsoleBuiltInKeys();

// Adds a sequence (it must begin with ESC) that gives a key.
void ConsoleKeyDecoderAdd(ConsoleKeyDecoder& decoder, std::string_view bytes, const ConsoleKeyBytes& key);

// Takes bytes as read; appends the keys they complete. Keys with no PC
// meaning (NUL, an unknown sequence, a character without a code page 437
// code of 20h or above) give nothing and take nothing else with them.
void ConsoleKeyDecoderFeed(ConsoleKeyDecoder& decoder, std::string_view bytes, std::vector<ConsoleKeyBytes>& keys);

// True while the bytes taken end in an unfinished escape sequence (or,
// outside UTF-8, an unfinished character): the caller waits the ESC
// time-out for more, then calls ConsoleKeyDecoderTimeout.
bool ConsoleKeyDecoderWaitsForEscape(const ConsoleKeyDecoder& decoder);

// The ESC time-out passed without more bytes: a lone ESC is the Escape key,
// ESC and a letter alone (ESC O, ESC P) is Alt with it, an unfinished CSI
// sequence is dropped (and its late tail with it), an unfinished string is
// dropped, outside UTF-8 an unfinished character is taken as Latin-1. On a
// UTF-8 terminal an unfinished character stays pending.
void ConsoleKeyDecoderTimeout(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys);
