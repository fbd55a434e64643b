#include "platform/cp437_utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint8_t kCsiIntroducer = '[';
constexpr std::uint8_t kCsiFinalFirst = 0x40;
constexpr std::uint8_t kCsiFinalLast = 0x7E;
constexpr std::uint8_t kHighFirst = 0x80;

// The UTF-8 of every byte's glyph, made once: a screen's worth of block
// characters goes out without encoding each one anew.
struct GlyphUtf8 {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

const std::array<GlyphUtf8, 256>& GlyphTable() {
  static const std::array<GlyphUtf8, 256> table = [] {
    std::array<GlyphUtf8, 256> glyphs{};
    for (int byte = 0; byte < 256; ++byte) {
      std::string text;
      AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
      glyphs[byte].length = static_cast<std::uint8_t>(text.size());
      std::copy(text.begin(), text.end(), glyphs[byte].bytes.begin());
    }
    return glyphs;
  }();
  return table;
}

void Utf8AppendText(std::uint8_t byte, std::string& out) {
  if (byte < kHighFirst) {
    out.push_back(static_cast<char>(byte));
  } else {
    const GlyphUtf8& glyph = GlyphTable()[byte];
    out.append(glyph.bytes.data(), glyph.length);
  }
}

}  // namespace

namespace {

// How a byte moves the encoder on: whether it is inside an escape sequence.
// A byte's wire form does not depend on it: whatever the state, a byte below
// 80h (ESC, a control, a sequence's own) goes as it is, and one above is its
// glyph (a sequence it breaks ends there).
void Utf8EncoderStep(Utf8Encoder& encoder, std::uint8_t byte) {
  if (byte == kEscape) {
    encoder.state = Utf8EncoderState::kAfterEscape;
    return;
  }
  switch (encoder.state) {
    case Utf8EncoderState::kAfterEscape:
      encoder.state = byte == kCsiIntroducer ? Utf8EncoderState::kCsi : Utf8EncoderState::kText;
      return;
    case Utf8EncoderState::kCsi:
      if (byte >= kHighFirst || (byte >= kCsiFinalFirst && byte <= kCsiFinalLast)) {
        encoder.state = Utf8EncoderState::kText;
      }
      return;
    case Utf8EncoderState::kText:
      return;
  }
}

}  // namespace

void Utf8EncodeCp437(Utf8Encoder& encoder, std::uint8_t byte, std::string& out) {
  Utf8EncoderStep(encoder, byte);
  Utf8AppendText(byte, out);
}

std::size_t Utf8EncodeCp437Bytes(Utf8Encoder& encoder, const std::uint8_t* data, std::size_t count,
                                 std::string& out, std::size_t limit) {
  // Through the glyph table into a local buffer, appended a piece at a time.
  constexpr std::size_t kPiece = 1024;
  constexpr std::size_t kLongestGlyph = 4;  // bytes copied for each glyph; its length says how many count
  const std::array<GlyphUtf8, 256>& glyphs = GlyphTable();
  std::array<char, kPiece> piece;
  std::size_t taken = 0;
  while (taken < count && out.size() < limit) {
    std::size_t length = 0;
    std::size_t wire = out.size();
    while (taken < count && wire < limit && length + kLongestGlyph <= kPiece) {
      const std::uint8_t byte = data[taken++];
      if (encoder.state != Utf8EncoderState::kText || byte == kEscape) Utf8EncoderStep(encoder, byte);
      if (byte < kHighFirst) {
        piece[length++] = static_cast<char>(byte);
        ++wire;
      } else {
        const GlyphUtf8& glyph = glyphs[byte];
        std::memcpy(piece.data() + length, glyph.bytes.data(), kLongestGlyph);
        length += glyph.length;
        wire += glyph.length;
      }
    }
    out.append(piece.data(), length);
  }
  return taken;
}

void Utf8DecodeToCp437(Utf8Decoder& decoder, std::uint8_t byte, std::string& out) {
  std::optional<char32_t> code_point = decoder.Push(byte);
  if (!code_point) return;
  std::optional<std::uint8_t> cp437 = UnicodeToCp437(*code_point);
  // A character that exists only as the glyph of a control code ("♪" is 0Dh)
  // must not act as that control: it stands for a character without a glyph.
  const bool control_glyph = *code_point >= 0x80 && cp437 && (*cp437 < 0x20 || *cp437 == 0x7F);
  out.push_back(static_cast<char>(cp437 && !control_glyph ? *cp437 : kCp437Unknown));
}
