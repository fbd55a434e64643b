#include "platform/console/console_glyphs.h"

#include <cstring>

#include "platform/dos/cp437.h"

namespace {

// Look-alikes for bytes 1..31: the smileys, card suits, arrows and the like.
constexpr char kAsciiLow[] = " OO****oOoOmf!!*><|!PS_|^v><L-^v";
// Look-alikes for bytes 128..255: accented letters without their accents,
// box drawing as '+', '-' and '|', shades and blocks as '#'.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 128..159
    "aiounNao?--24!<>###|++++++|+++++"   // 160..191
    "++++-++++++++-+++++++++++++#####"   // 192..223
    "aBGpSsutFOOd8oen=+><()/~o..Vn2# ";  // 224..255  // 222..255

// VT100 line-drawing codes for bytes 176..223: shades, box lines and corners,
// the full block; a space where the set has nothing alike (the half blocks).
constexpr char kLineDrawing[] =
    "aaaxuuukkuxkjjjk"   // 176..191
    "mvwtqnttmlvwtqnv"   // 192..207
    "vwwmmllnnjl0    ";  // 208..223

static_assert(sizeof kAsciiLow == 33);
static_assert(sizeof kLineDrawing == 49);
static_assert(sizeof kAsciiHigh == 129);

}  // namespace

char32_t ConsoleUnicodeGlyph(std::uint8_t c) {
  if (c == 0 || c == 255) return U' ';
  return Cp437ToUnicode(c);
}

char ConsoleAsciiGlyph(std::uint8_t c) {
  if (c < 32) return kAsciiLow[c];
  if (c == 127) return '^';
  if (c < 128) return static_cast<char>(c);
  return kAsciiHigh[c - 128];
}

char ConsoleLineDrawingCode(std::uint8_t c) {
  if (c < 176 || c > 223) return 0;
  const char code = kLineDrawing[c - 176];
  return code == ' ' ? 0 : code;
}
