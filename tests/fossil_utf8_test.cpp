// Code page 437 to UTF-8 on the way out, UTF-8 to code page 437 on the way in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437_utf8.h"

namespace {

std::string Encode(const std::string& cp437) {
  Utf8Encoder encoder;
  std::string out;
  for (char c : cp437) Utf8EncodeCp437(encoder, static_cast<std::uint8_t>(c), out);
  return out;
}

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(Utf8Encode, Table) {
  const std::vector<Case> cases = {
      {"ascii", "Hello", "Hello"},
      {"box drawing", "\xC4\xB3\xDA", "\u2500\u2502\u250C"},
      {"small square", "\xFE", "\u25A0"},
      {"accented", "\x80\x82", "\u00C7\u00E9"},
      {"controls untouched", std::string("\x01\x07\x08\x0A\x0D\x1A\x7F", 7),
       std::string("\x01\x07\x08\x0A\x0D\x1A\x7F", 7)},
      {"form feed as it is", "A\x0C" "B", "A\x0C" "B"},
      {"nul untouched", std::string(1, '\0'), std::string(1, '\0')},
      {"colour sequence", "\x1B[1;31mA\xC4", "\x1B[1;31mA\u2500"},
      {"cursor sequence then block", "\x1B[10;20H\xDB", "\x1B[10;20H\u2588"},
      {"two-byte escape", "\x1B" "7\xC4", "\x1B" "7\u2500"},
      {"broken sequence", "\x1B[\xC4", "\x1B[\u2500"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.name;
}

TEST(Utf8Decode, TableAtEverySplit) {
  const std::vector<Case> cases = {
      {"ascii", "Hi\r", "Hi\r"},
      {"box drawing", "\u2500\u2502", "\xC4\xB3"},
      {"accented", "\u00C7\u00E9", "\x80\x82"},
      {"no glyph", "a\u20AC\U0001F600b", "a??b"},
      {"stray continuation", "a\x80" "b", "a?b"},
      {"control-code glyphs are no controls", "a\u266A\u25D8\u263A\u2190\u2302b", "a?????b"},
  };
  // The decoder keeps its state between reads: every split gives the same.
  for (const Case& c : cases) {
    for (std::size_t split = 0; split <= c.in.size(); ++split) {
      Utf8Decoder decoder;
      std::string out;
      for (char ch : c.in.substr(0, split)) Utf8DecodeToCp437(decoder, static_cast<std::uint8_t>(ch), out);
      for (char ch : c.in.substr(split)) Utf8DecodeToCp437(decoder, static_cast<std::uint8_t>(ch), out);
      EXPECT_EQ(out, c.out) << c.name << " split at " << split;
    }
  }
}

}  // namespace
