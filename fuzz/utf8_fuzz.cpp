// The UTF-8 option of the caller's line. The first byte chooses the test:
//  even: the rest is the door's code page 437 output; what goes out is
//        valid UTF-8, and it comes back byte for byte from the caller's
//        side.
//  odd:  the rest is what a UTF-8 terminal sends; the code page 437 the
//        door gets goes out and comes back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dos/cp437.h"
#include "platform/line/cp437_utf8.h"

namespace {

std::string Encode(const std::string& cp437) {
  std::string out;
  for (char c : cp437) Utf8EncodeCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

std::string Decode(const std::string& utf8) {
  Utf8Decoder decoder;
  std::string out;
  for (char c : utf8) Utf8DecodeToCp437(decoder, static_cast<std::uint8_t>(c), out);
  return out;
}

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    int length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if ((length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000)) return false;
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(bytes + 1), size - 1);

  if (bytes[0] % 2 == 0) {
    fuzz_support::Expect(ValidUtf8(Encode(input)), "output that is not UTF-8");
    fuzz_support::Expect(Decode(Encode(input)) == input, "code page 437 did not come back");
    return 0;
  }

  std::string received = Decode(input);
  fuzz_support::Expect(received.size() <= input.size(), "more characters than bytes");
  fuzz_support::Expect(Decode(Encode(received)) == received, "what the caller typed did not come back");
  return 0;
}
