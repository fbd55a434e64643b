// The console's keys: what the PC keyboard gives for what a terminal sends.
// The decoder is a pure state machine (bytes in, PC keys out), so it can be
// tested with tables of byte sequences, split reads included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/scan_codes.h"

// No key's escape sequence is longer: the decoder never keeps more bytes.
constexpr std::size_t kConsoleLongestSequence = 64;

// The bytes one key gives to ConsoleReadKey: one ordinary byte, or 0 and a
// scan code for an extended key; no bytes when the key has no PC meaning.
struct ConsoleKeyBytes {
  std::uint8_t bytes[2] = {0, 0};
  int count = 0;
  bool pasted = false;  // inside a bracketed paste (not compared)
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
// CSI and SS3 grammar (private markers and intermediates included: a mode
// report, CSI ? 2004 ; 2 $ y, is no key; "$" ends only rxvt's ESC [ digits $);
// one longer than any key's is dropped whole, its tail as it comes. OSC, DCS,
// APC, PM and SOS strings (the terminal's replies) are consumed up to ST
// (ESC \, or the C1 ST) or BEL, however the reads split and however long
// the gaps: nothing of a string's body is kept, so its length costs nothing.
// A string's introducer that came alone before the ESC time-out may have
// been Alt with that letter: its body is held, at most
// kConsoleLongestSequence bytes with the introducer, until its end shows it
// was a string, or a control key, another escape sequence or the bound
// shows it was typed (then Alt with the letter and the keys come, late but
// whole). On a console that is not UTF-8 the 8-bit C1 introducers (CSI 9Bh,
// SS3 8Fh, DCS 90h, OSC 9Dh, SOS 98h, PM 9Eh, APC 9Fh) are their ESC forms;
// on a UTF-8 one the same controls written as UTF-8. An X10 mouse report
// (ESC [ M and three bytes) is consumed whole. Of the modifiers, Meta is
// dropped; Ctrl wins over Alt, Alt over Shift. Between a bracketed paste's
// marks (ESC [ 200 ~, ESC [ 201 ~) the keys are marked pasted.
struct ConsoleKeyDecoder {
  struct Sequence {
    std::string bytes;
    ConsoleKeyBytes key;
  };
  std::vector<Sequence> added;  // from the terminal description; before the built-in table
  bool utf8 = true;             // the terminal sends UTF-8; otherwise UTF-8 where valid, else Latin-1
  std::string pending;          // an unfinished escape sequence or character
  bool swallow_tail = false;    // the rest of a timed-out or overlong CSI sequence is still coming
  bool tail_after_csi = false;  // that sequence was ESC [ alone: an M next is a mouse report's
  bool in_string = false;       // inside a terminal's OSC, DCS, APC, PM or SOS string
  bool string_held = false;     // that string's introducer came alone: it may be Alt with the letter
  int skip_bytes = 0;           // bytes of a mouse report still to come
  bool after_cr = false;        // the last byte was CR: a LF right after it is the same Enter
  bool in_paste = false;        // between ESC [ 200 ~ and ESC [ 201 ~: the keys are pasted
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
// time-out for more, then calls ConsoleKeyDecoderTimeout. Inside a
// terminal's string it is false: a string waits for its end.
bool ConsoleKeyDecoderWaitsForEscape(const ConsoleKeyDecoder& decoder);

// The ESC time-out passed without more bytes: a lone ESC is the Escape key,
// ESC and a letter alone (ESC O, ESC Q) is Alt with it, a string's
// introducer alone (ESC P, ESC X, ESC ]) begins a held string (see above),
// an unfinished CSI sequence is dropped (and its late tail with it), outside
// UTF-8 an unfinished character is taken as Latin-1. On a UTF-8 terminal an
// unfinished character stays pending, and so does a string's rest.
void ConsoleKeyDecoderTimeout(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys);
