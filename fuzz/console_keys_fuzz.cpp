// The console's key decoder. The first byte chooses the test:
//  bit 0: the terminal's character set (set: UTF-8, clear: Latin-1 where
//         the bytes are not UTF-8);
//  bit 1: set: the rest is the body of an OSC string between two typed
//         keys, which alone must arrive;
//  bit 2: set: the rest makes a terminal's reply of any kind (a CSI report
//         with a private marker or intermediates, a mode report, a string
//         with each of its terminators, the 8-bit C1 forms, a mouse report)
//         between two typed keys, split at the point the second byte names,
//         with the ESC time-out passing there when the third byte says so
//         (unless the split leaves a lone ESC, which the time-out makes the
//         Escape key): the two keys alone arrive;
//  clear: the rest is what a terminal sends, read whole, split at the
//         point the second byte names, and a byte a read: the same keys
//         come and the decoder is left the same, never keeping more than
//         a key's worth of bytes, and every key is one the PC keyboard has.
// Then the ESC time-out leaves no escape sequence pending; a string waits
// for its end, keeping nothing but a held body within the bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/console/console_keys.h"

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
  return a.pending == b.pending && a.swallow_tail == b.swallow_tail && a.tail_after_csi == b.tail_after_csi &&
         a.in_string == b.in_string && a.string_held == b.string_held && a.skip_bytes == b.skip_bytes &&
         a.after_cr == b.after_cr && a.in_paste == b.in_paste;
}

// A terminal's reply made from fuzz bytes: `kind` chooses its form, the
// bytes its contents (mapped into the ranges the form allows).
std::string MakeReply(std::uint8_t kind, bool utf8, const std::string& material) {
  auto pick = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    const auto byte = i < material.size() ? static_cast<std::uint8_t>(material[i]) : 0;
    return static_cast<char>(low + byte % (high - low + 1));
  };
  std::string body;
  const std::size_t length = material.size();
  const std::string c1_csi = utf8 ? "\xc2\x9b" : "\x9b";
  switch (kind % 8) {
    case 0:
    case 1: {  // a CSI report: private marker, parameters, intermediates, final
      std::string reply = kind % 8 == 0 ? "\x1b[" : c1_csi;
      reply += pick(0, 0x3C, 0x3F);
      std::string intermediates;
      for (std::size_t i = 1; i + 1 < length; ++i) {
        if (static_cast<std::uint8_t>(material[i]) < 0xC0) {
          reply += pick(i, 0x30, 0x3F);
        } else {
          intermediates += pick(i, 0x20, 0x2F);
        }
      }
      reply += intermediates;
      reply += pick(length - 1, 0x40, 0x7E);
      return reply;
    }
    case 2: {  // a mode report of an ANSI mode: CSI digits ; digits $ y
      std::string reply = "\x1b[";
      for (std::size_t i = 0; i < length; ++i) reply += pick(i, '0', '9');
      return reply + ";" + pick(0, '0', '4') + "$y";
    }
    case 3:
    case 4:
    case 5: {  // a string, each introducer and terminator, 7-bit or C1
      const char introducers[] = {']', 'P', '_', '^', 'X'};
      const char introducer = introducers[static_cast<std::uint8_t>(pick(0, 0, 4))];
      // Within the bound of a held string's body, as every reply is.
      for (std::size_t i = 1; i < std::min(length, kConsoleLongestSequence - 4); ++i) body += pick(i, 0x20, 0x7E);
      const std::string c1_st = utf8 ? "\xc2\x9c" : "\x9c";
      const std::string terminators[] = {"\x07", "\x1b\\", c1_st};
      const std::string& end = terminators[kind % 8 - 3];
      if (kind & 0x80) {
        const char* c1 = introducer == ']' ? "\x9d" : introducer == 'P' ? "\x90" : introducer == '_' ? "\x9f" :
                         introducer == '^' ? "\x9e" : "\x98";
        if (utf8) return std::string("\xc2") + c1 + body + end;
        return std::string(c1) + body + end;
      }
      return std::string("\x1b") + introducer + body + end;
    }
    case 6:  // focus in or out
      return kind & 0x80 ? "\x1b[I" : "\x1b[O";
    default: {  // an X10 mouse report
      std::string reply = "\x1b[M";
      for (std::size_t i = 0; i < 3; ++i) reply += static_cast<char>(0x20 + static_cast<std::uint8_t>(pick(i, 0, 0xDF)));
      return reply;
    }
  }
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
  if (decoder.in_string) {
    fuzz_support::Expect(decoder.pending.size() <= (decoder.string_held ? kConsoleLongestSequence : 2),
                         "a string's body kept beyond its bound");
    return;
  }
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

  if ((bytes[0] & 4) != 0) {
    if (input.empty()) return 0;
    const auto kind = static_cast<std::uint8_t>(input[0]);
    const std::string reply = MakeReply(kind, utf8, input.substr(1));
    const std::string sent = "a" + reply + "b";
    const std::size_t at = bytes[1] % (sent.size() + 1);
    ConsoleKeyDecoder decoder;
    decoder.utf8 = utf8;
    std::vector<ConsoleKeyBytes> keys;
    ConsoleKeyDecoderFeed(decoder, sent.substr(0, at), keys);
    const bool lone_escape = !decoder.in_string && decoder.pending == "\x1b";
    if ((kind & 0x40) != 0 && !lone_escape) ConsoleKeyDecoderTimeout(decoder, keys);
    ConsoleKeyDecoderFeed(decoder, sent.substr(at), keys);
    fuzz_support::Expect(decoder.pending.size() <= kConsoleLongestSequence, "more bytes kept than any key has");
    fuzz_support::Expect(keys.size() == 2 && keys[0].count == 1 && keys[0].bytes[0] == 'a' && keys[1].count == 1 &&
                             keys[1].bytes[0] == 'b',
                         "a terminal's reply gave a key");
    return 0;
  }

  if (string_body) {
    std::string body;
    // Without its possible ends: BEL, ESC, CAN, SUB and the C1 ST.
    for (char c : input) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (byte == 0x07 || byte == 0x1B || byte == 0x18 || byte == 0x1A) continue;
      if (byte == (utf8 ? 0xC2 : 0x9C)) continue;
      body += c;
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
