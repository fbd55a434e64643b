// Code page 437 to UTF-8 on the way out, UTF-8 to code page 437 on the way in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/line/cp437_utf8.h"

namespace {

std::string Encode(const std::string& cp437) {
  std::string out;
  for (char c : cp437) Utf8EncodeCp437(static_cast<std::uint8_t>(c), out);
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

// A screen's bytes at once come out as one at a time would: the same wire
// bytes, as many taken before the limit, and the same after them.
TEST(Utf8Encode, ManyBytesAsOneAtATime) {
  std::string screen;
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
  const std::vector<std::string> sequences = {"\x1B[1;31m", "\x1B[10;20H", "\x1B" "7", "\x1B[\xC4", "\x1B\xDB"};
  screen += std::string(2000, '\xDB') + "text" + std::string(1500, 'a');  // pieces longer than the encoder's
  while (screen.size() < 9000) {
    const std::uint32_t pick = next();
    if (pick < 24) {
      screen += sequences[pick % sequences.size()];
    } else {
      screen.push_back(static_cast<char>(next()));
    }
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(screen.data());
  const std::string prefix = "queued";
  for (std::size_t limit : {std::size_t{0}, std::size_t{6}, std::size_t{7}, std::size_t{8}, std::size_t{1030},
                            std::size_t{1031}, std::size_t{4096}, std::size_t{6005}, std::size_t{100000}}) {
    SCOPED_TRACE(limit);
    std::string one = prefix;
    std::size_t one_taken = 0;
    for (; one_taken < screen.size() && one.size() < limit; ++one_taken) {
      Utf8EncodeCp437(data[one_taken], one);
    }
    std::string many = prefix;
    EXPECT_EQ(Utf8EncodeCp437Bytes(data, screen.size(), many, limit), one_taken);
    EXPECT_EQ(many, one);
    for (char byte : std::string("[5m\xC4")) {  // bytes after where each stopped
      Utf8EncodeCp437(static_cast<std::uint8_t>(byte), one);
      Utf8EncodeCp437(static_cast<std::uint8_t>(byte), many);
    }
    EXPECT_EQ(many, one);
  }
}

// A telnet line doubles no byte of UTF-8: no glyph has a byte FFh.
TEST(Utf8Encode, NoByteIsFF) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  EXPECT_EQ(Encode(every).find('\xFF'), std::string::npos);
}

TEST(Utf8Decode, TableAtEverySplit) {
  const std::vector<Case> cases = {
      {"ascii", "Hi\r", "Hi\r"},
      {"box drawing", "\u2500\u2502", "\xC4\xB3"},
      {"accented", "\u00C7\u00E9", "\x80\x82"},
      // For the door's key reader to take whole (a key that types nothing).
      {"no glyph", "a\u20AC\U0001F600\u0308b", "a\u20AC\U0001F600\u0308b"},
      {"stray continuation", "a\x80" "b", "ab"},
      {"overlong NUL and ESC", "a\xC0\x80\xE0\x80\x9B\xF0\x80\x80\x9B" "b", "ab"},
      {"surrogate", "a\xED\xA0\x80" "b", "ab"},
      {"broken off by ASCII", "a\xE2\x94" "b", "ab"},
      {"control-code glyphs are no controls", "a\u266A\u25D8\u263A\u2190\u2302b", "a\u266A\u25D8\u263A\u2190\u2302b"},
      {"look-alikes a terminal may send", "\u00A6\u03B2\u2208\u03A0", "|\xE1\xEE\xE3"},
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

// The one UTF-8 decoder (the line's and the console's) on its edge cases:
// the first character of the bytes, and what the bytes give pushed one at a
// time, as a character split across reads arrives.
TEST(Utf8Decoder, EdgeCases) {
  using Kind = Utf8Step::Kind;
  struct StepCase {
    const char* name;
    std::string bytes;
    Kind kind;
    char32_t code_point;  // of a character
    std::size_t length;
    std::vector<char32_t> pushed;  // from Utf8Decoder, the bytes alone
  };
  const std::vector<StepCase> cases = {
      {"ascii", "A", Kind::kCharacter, U'A', 1, {U'A'}},
      {"only the first character", "A\xC3\xA9", Kind::kCharacter, U'A', 1, {U'A', 0xE9}},
      {"two bytes, least", "\xC2\x80", Kind::kCharacter, 0x80, 2, {0x80}},
      {"two bytes, most", "\xDF\xBF", Kind::kCharacter, 0x7FF, 2, {0x7FF}},
      {"overlong two bytes C0", "\xC0\x80", Kind::kMalformed, 0, 1, {}},
      {"overlong two bytes C1", "\xC1\xBF", Kind::kMalformed, 0, 1, {}},
      {"three bytes, least", "\xE0\xA0\x80", Kind::kCharacter, 0x800, 3, {0x800}},
      {"overlong three bytes", "\xE0\x80\x80", Kind::kNotACharacter, 0, 3, {}},
      {"overlong three bytes, most", "\xE0\x9F\xBF", Kind::kNotACharacter, 0, 3, {}},
      {"below the surrogates", "\xED\x9F\xBF", Kind::kCharacter, 0xD7FF, 3, {0xD7FF}},
      {"first surrogate", "\xED\xA0\x80", Kind::kNotACharacter, 0, 3, {}},
      {"last surrogate", "\xED\xBF\xBF", Kind::kNotACharacter, 0, 3, {}},
      {"above the surrogates", "\xEE\x80\x80", Kind::kCharacter, 0xE000, 3, {0xE000}},
      {"four bytes, least", "\xF0\x90\x80\x80", Kind::kCharacter, 0x10000, 4, {0x10000}},
      {"overlong four bytes", "\xF0\x80\x80\x80", Kind::kNotACharacter, 0, 4, {}},
      {"overlong four bytes, most", "\xF0\x8F\xBF\xBF", Kind::kNotACharacter, 0, 4, {}},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", Kind::kCharacter, 0x10FFFF, 4, {0x10FFFF}},
      {"U+110000", "\xF4\x90\x80\x80", Kind::kNotACharacter, 0, 4, {}},
      {"lead F5", "\xF5\x80\x80\x80", Kind::kMalformed, 0, 1, {}},
      {"byte FF", "\xFF" "A", Kind::kMalformed, 0, 1, {U'A'}},
      {"stray continuation", "\x80" "A", Kind::kMalformed, 0, 1, {U'A'}},
      {"nothing yet", "", Kind::kIncomplete, 0, 0, {}},
      {"truncated two bytes", "\xC3", Kind::kIncomplete, 0, 0, {}},
      {"truncated three bytes", "\xE2\x94", Kind::kIncomplete, 0, 0, {}},
      {"truncated four bytes", "\xF0\x9F\x98", Kind::kIncomplete, 0, 0, {}},
      {"broken off after the lead", "\xE2" "A", Kind::kMalformed, 0, 1, {U'A'}},
      {"broken off after two", "\xE2\x94" "A", Kind::kMalformed, 0, 2, {U'A'}},
      {"broken off after three", "\xF0\x9F\x98" "A", Kind::kMalformed, 0, 3, {U'A'}},
      {"broken off by a lead", "\xC3\xC3\xA9", Kind::kMalformed, 0, 1, {0xE9}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Step step = DecodeUtf8(c.bytes);
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.length, c.length);
    if (c.kind == Kind::kCharacter) {
      EXPECT_EQ(step.code_point, c.code_point);
    }
    // A byte at a time, then an ASCII byte: nothing of the case is held back
    // or lets the next character through wrongly.
    Utf8Decoder decoder;
    std::vector<char32_t> pushed;
    for (char ch : c.bytes + "Z") {
      if (auto code_point = decoder.Push(static_cast<std::uint8_t>(ch))) pushed.push_back(*code_point);
    }
    std::vector<char32_t> expected = c.pushed;
    expected.push_back(U'Z');
    EXPECT_EQ(pushed, expected);
  }
}

}  // namespace

// A block split anywhere, even inside an escape sequence, gives what one
// byte at a time gives.
TEST(Utf8Encode, ABlockSplitAnywhereGivesWhatOneByteAtATimeGives) {
  const std::vector<std::string> texts = {
      "ab\x1B[1;31mcd",   "\x1B[12;\x7F" "5Hx", "x\x1B",       "\x1B[",          "\x1B[1\xC4z",
      "\x1B" "7ab\x1B[2J", "\x1B\x1B[1m",        "plain \xDB\xB0", "\x1B[1;2\x1B[3m",
  };
  for (const std::string& text : texts) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string one;
    for (std::size_t n = 0; n < text.size(); ++n) Utf8EncodeCp437(data[n], one);
    for (std::size_t split = 0; split <= text.size(); ++split) {
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " split at " << split);
      std::string block;
      ASSERT_EQ(Utf8EncodeCp437Bytes(data, split, block, 1u << 20), split);
      const std::size_t rest = text.size() - split;
      ASSERT_EQ(Utf8EncodeCp437Bytes(data + split, rest, block, 1u << 20), rest);
      EXPECT_EQ(block, one);
    }
  }
}
