#include "platform/line/cp437_utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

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

void Utf8EncodeCp437(std::uint8_t byte, std::string& out) { Utf8AppendText(byte, out); }

namespace {

// Every byte's wire form in one word: in memory order the byte itself when
// it is below 80h, the UTF-8 of its glyph when above (at most three bytes),
// then how many of them count. A run is encoded by storing each word whole
// and moving on by its count.
constexpr std::size_t kLongestWire = 3;  // bytes of the longest glyph
using WireWord = std::uint32_t;
static_assert(sizeof(WireWord) == kLongestWire + 1);

constexpr std::size_t WireLength(WireWord word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word >> 8 * kLongestWire;
  } else {
    return word & 0xFF;
  }
}

const std::array<WireWord, 256>& WireTable() {
  static const std::array<WireWord, 256> table = [] {
    std::array<WireWord, 256> words{};
    const std::array<GlyphUtf8, 256>& glyphs = GlyphTable();
    for (int byte = 0; byte < 256; ++byte) {
      std::array<char, sizeof(WireWord)> form{};
      if (byte < kHighFirst) {
        form[0] = static_cast<char>(byte);
        form[kLongestWire] = 1;
      } else {
        const GlyphUtf8& glyph = glyphs[byte];
        const std::uint8_t length = std::min<std::uint8_t>(glyph.length, kLongestWire);
        std::copy_n(glyph.bytes.begin(), length, form.begin());
        form[kLongestWire] = static_cast<char>(length);
      }
      std::memcpy(&words[byte], form.data(), sizeof(WireWord));
    }
    return words;
  }();
  return table;
}

}  // namespace

std::size_t Utf8EncodeCp437Bytes(const std::uint8_t* data, std::size_t count, std::string& out,
                                 std::size_t limit) {
  const std::size_t start = out.size();
  if (start >= limit || count == 0) return 0;
  // A byte is taken while the wire bytes are fewer than `limit`, so at
  // most one byte for each byte of room.
  const std::size_t most = std::min(count, limit - start);
  const std::array<WireWord, 256>& words = WireTable();
  // Encoded a piece at a time into a buffer of its own, then appended:
  // growing `out` by the longest forms first would clear three bytes for
  // every byte. Room for the longest form of each of a piece's bytes and
  // for the last store's spare bytes.
  constexpr std::size_t kPieceBytes = 1024;
  std::array<char, kPieceBytes * kLongestWire + sizeof(std::uint64_t)> piece;
  std::size_t wire = start;
  std::size_t taken = 0;
  while (taken < most && wire < limit) {
    // This many are taken whatever their glyphs: before the last of them
    // the wire bytes are still fewer than `limit`.
    const std::size_t sure = (limit - wire - 1) / kLongestWire + 1;
    const std::size_t end = taken + std::min({most - taken, sure, kPieceBytes});
    char* const base = piece.data();
    std::size_t length = 0;
    auto put = [&](std::uint8_t byte) {
      const WireWord word = words[byte];
      std::memcpy(base + length, &word, sizeof(WireWord));
      length += WireLength(word);
    };
    // Eight at a time: eight bytes below 80h go as they are in one store,
    // others through the table.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    for (; taken + 8 <= end; taken += 8) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, data + taken, sizeof eight);
      if ((eight & kHighBits) == 0) {
        std::memcpy(base + length, &eight, sizeof eight);
        length += sizeof eight;
        continue;
      }
      for (std::size_t n = 0; n < 8; ++n) put(data[taken + n]);
    }
    for (; taken < end; ++taken) put(data[taken]);
    out.append(base, length);
    wire += length;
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
  if (cp437 && !control_glyph) {
    out.push_back(static_cast<char>(*cp437));
  } else {
    AppendUtf8(out, *code_point);
  }
}
