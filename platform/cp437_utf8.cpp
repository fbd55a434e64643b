#include "platform/cp437_utf8.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t kCsiIntroducer = '[';
constexpr std::uint8_t kCsiFinalFirst = 0x40;
constexpr std::uint8_t kCsiFinalLast = 0x7E;
constexpr std::uint8_t kPrintableFirst = 0x20;
constexpr std::uint8_t kHighFirst = 0x80;

bool Cp437IsControl(std::uint8_t byte) { return byte < kPrintableFirst || byte == kDelete; }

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

void Utf8EncodeCp437(Utf8Encoder& encoder, std::uint8_t byte, std::string& out) {
  if (byte == kEscape) {
    encoder.state = Utf8EncoderState::kAfterEscape;
    out.push_back(static_cast<char>(byte));
    return;
  }
  switch (encoder.state) {
    case Utf8EncoderState::kAfterEscape:
      if (byte == kCsiIntroducer) {
        encoder.state = Utf8EncoderState::kCsi;
        out.push_back(static_cast<char>(byte));
        return;
      }
      encoder.state = Utf8EncoderState::kText;
      if (byte < kHighFirst) {  // a two-byte escape sequence, or a control character
        out.push_back(static_cast<char>(byte));
        return;
      }
      break;
    case Utf8EncoderState::kCsi:
      if (byte < kHighFirst) {
        if (byte >= kCsiFinalFirst && byte <= kCsiFinalLast) encoder.state = Utf8EncoderState::kText;
        out.push_back(static_cast<char>(byte));
        return;
      }
      encoder.state = Utf8EncoderState::kText;  // not a sequence after all
      break;
    case Utf8EncoderState::kText:
      break;
  }
  if (Cp437IsControl(byte)) {
    out.push_back(static_cast<char>(byte));
  } else {
    Utf8AppendText(byte, out);
  }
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
