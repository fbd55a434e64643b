// The console's key decoder. The first byte chooses the test:
//  bit 0: the terminal's character set (set: UTF-8, clear: Latin-1 where
//         the bytes are not UTF-8);
//  bit 1: set: the rest is the body of an OSC string between two typed
//         keys, which alone must arrive;
//  clear: the rest is what a terminal sends, read whole, split at the
//         point the second byte names, and a byte a read: the same keys
//         come and the decoder is left the same, never keeping more than
//         a key's worth of bytes, and every key is one the PC keyboard has.
// Then the ESC time-out leaves no escape sequence or string pending.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/console_keys.h"

namespace {

void ExpectPcKeys(const std::vector<ConsoleKeyBytes>& keys) {
  for (const ConsoleKeyBytes& key : keys) {
    if (key.count == 1) {
      fuzz_support::Expect(key.bytes[0] != 0, "a NUL key");
    } else {
      fuzz_support::Expect(key.count == 2 && key.bytes[0] == 0 && key.bytes[1] != 0, "a key the PC has not");
    }
  }
}

bool SameKeys(const std::vector<ConsoleKeyBytes>& a, const std::vector<ConsoleKeyBytes>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool SameState(const ConsoleKeyDecoder& a, const ConsoleKeyDecoder& b) {
  return a.pending == b.pending && a.swallow_tail == b.swallow_tail && a.in_string == b.in_string &&
         a.after_cr == b.after_cr;
}

// Feeds the reads in turn, checking the bound after each.
std::vector<ConsoleKeyBytes> Feed(ConsoleKeyDecoder& decoder, const std::vector<std::string>& reads) {
  std::vector<ConsoleKeyBytes> keys;
  for (const std::string& read : reads) {
    ConsoleKeyDecoderFeed(decoder, read, keys);
    fuzz_support::Expect(decoder.pending.size() <= kConsoleLongestSequence, "more bytes kept than any key has");
  }
  return keys;
}

void ExpectSettledAfterTimeout(ConsoleKeyDecoder& decoder) {
  std::vector<ConsoleKeyBytes> keys;
  ConsoleKeyDecoderTimeout(decoder, keys);
  ExpectPcKeys(keys);
  fuzz_support::Expect(!decoder.in_string, "a string still open after the time-out");
  fuzz_support::Expect(decoder.pending.empty() || static_cast<unsigned char>(decoder.pending[0]) >= 0x80,
                       "an escape sequence still pending after the time-out");
  fuzz_support::Expect(decoder.pending.size() < 4, "more than a character pending after the time-out");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (bytes[0] & 1) != 0;
  const bool string_body = (bytes[0] & 2) != 0;
  const std::string input(reinterpret_cast<const char*>(bytes + 2), size - 2);

  if (string_body) {
    std::string body;
    for (char c : input) {
      if (c != '\x07' && c != '\x1b') body += c;
    }
    ConsoleKeyDecoder decoder;
    decoder.utf8 = utf8;
    const std::vector<ConsoleKeyBytes> keys = Feed(decoder, {"a\x1b]" + body + (bytes[1] % 2 == 0 ? "\x07" : "\x1b\\") + "b"});
    fuzz_support::Expect(keys.size() == 2 && keys[0].bytes[0] == 'a' && keys[1].bytes[0] == 'b',
                         "a string's text reached the keys");
    return 0;
  }

  ConsoleKeyDecoder whole;
  whole.utf8 = utf8;
  const std::vector<ConsoleKeyBytes> keys = Feed(whole, {input});
  ExpectPcKeys(keys);

  const std::size_t at = input.empty() ? 0 : bytes[1] % (input.size() + 1);
  ConsoleKeyDecoder split;
  split.utf8 = utf8;
  fuzz_support::Expect(SameKeys(Feed(split, {input.substr(0, at), input.substr(at)}), keys),
                       "other keys when split across two reads");
  fuzz_support::Expect(SameState(split, whole), "another state when split across two reads");

  ConsoleKeyDecoder bytewise;
  bytewise.utf8 = utf8;
  std::vector<std::string> reads;
  for (char c : input) reads.emplace_back(1, c);
  fuzz_support::Expect(SameKeys(Feed(bytewise, reads), keys), "other keys a byte a read");
  fuzz_support::Expect(SameState(bytewise, whole), "another state a byte a read");

  ExpectSettledAfterTimeout(whole);
  return 0;
}
