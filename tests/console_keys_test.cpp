// The console's key decoder as a pure function: what each terminal family
// sends against the PC keys it must give, split across reads at every
// point, with the ESC time-out between reads where a key needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console_keys.h"

namespace {

using Keys = std::vector<std::uint8_t>;

// Every read in turn, then the keys as ConsoleReadKey hands them out.
Keys Decode(ConsoleKeyDecoder& decoder, const std::vector<std::string>& reads) {
  std::vector<ConsoleKeyBytes> keys;
  for (const std::string& read : reads) ConsoleKeyDecoderFeed(decoder, read, keys);
  Keys bytes;
  for (const ConsoleKeyBytes& key : keys) bytes.insert(bytes.end(), key.bytes, key.bytes + key.count);
  return bytes;
}

Keys Decode(const std::vector<std::string>& reads) {
  ConsoleKeyDecoder decoder;
  return Decode(decoder, reads);
}

// Reads, with the ESC time-out passing after each one.
Keys DecodeWithTimeouts(const std::vector<std::string>& reads) {
  ConsoleKeyDecoder decoder;
  std::vector<ConsoleKeyBytes> keys;
  for (const std::string& read : reads) {
    ConsoleKeyDecoderFeed(decoder, read, keys);
    ConsoleKeyDecoderTimeout(decoder, keys);
  }
  Keys bytes;
  for (const ConsoleKeyBytes& key : keys) bytes.insert(bytes.end(), key.bytes, key.bytes + key.count);
  return bytes;
}

Keys Ext(std::uint8_t scan_code) { return {0, scan_code}; }

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* family;
  std::string sent;
  Keys keys;
};

// Each sequence is followed by an "x", so a tail left behind would show.
const Case kCases[] = {
    // xterm, normal cursor mode, and its editing and function keys.
    {"xterm", "\x1b[A", Ext(0x48)},       {"xterm", "\x1b[B", Ext(0x50)},      {"xterm", "\x1b[C", Ext(0x4D)},
    {"xterm", "\x1b[D", Ext(0x4B)},       {"xterm", "\x1b[H", Ext(0x47)},      {"xterm", "\x1b[F", Ext(0x4F)},
    {"xterm", "\x1bOP", Ext(0x3B)},       {"xterm", "\x1bOQ", Ext(0x3C)},      {"xterm", "\x1bOR", Ext(0x3D)},
    {"xterm", "\x1bOS", Ext(0x3E)},       {"xterm", "\x1b[15~", Ext(0x3F)},    {"xterm", "\x1b[21~", Ext(0x44)},
    {"xterm", "\x1b[23~", Ext(0x85)},     {"xterm", "\x1b[24~", Ext(0x86)},    {"xterm", "\x1b[2~", Ext(0x52)},
    {"xterm", "\x1b[3~", Ext(0x53)},      {"xterm", "\x1b[5~", Ext(0x49)},     {"xterm", "\x1b[6~", Ext(0x51)},
    {"xterm", "\x1b[Z", Ext(0x0F)},
    // xterm, application cursor mode and keypad.
    {"xterm app", "\x1bOA", Ext(0x48)},   {"xterm app", "\x1bOB", Ext(0x50)},  {"xterm app", "\x1bOC", Ext(0x4D)},
    {"xterm app", "\x1bOD", Ext(0x4B)},   {"xterm app", "\x1bOH", Ext(0x47)},  {"xterm app", "\x1bOF", Ext(0x4F)},
    // The keypad in application mode (xterm, rxvt, screen, tmux, the Linux
    // console's digits): its characters, keypad Enter as Enter.
    {"keypad", "\x1bOp", {'0'}},         {"keypad", "\x1bOq", {'1'}},        {"keypad", "\x1bOr", {'2'}},
    {"keypad", "\x1bOs", {'3'}},         {"keypad", "\x1bOt", {'4'}},        {"keypad", "\x1bOu", {'5'}},
    {"keypad", "\x1bOv", {'6'}},         {"keypad", "\x1bOw", {'7'}},        {"keypad", "\x1bOx", {'8'}},
    {"keypad", "\x1bOy", {'9'}},         {"keypad", "\x1bOn", {'.'}},        {"keypad", "\x1bOl", {','}},
    {"keypad", "\x1bOk", {'+'}},         {"keypad", "\x1bOm", {'-'}},        {"keypad", "\x1bOj", {'*'}},
    {"keypad", "\x1bOo", {'/'}},         {"keypad", "\x1bOX", {'='}},        {"keypad", "\x1bOM", {13}},
    // xterm's modifiers: Shift, Ctrl, Alt with cursor, editing and function keys.
    {"xterm mod", "\x1b[1;2D", Ext(0x4B)}, {"xterm mod", "\x1b[1;5D", Ext(0x73)}, {"xterm mod", "\x1b[1;5C", Ext(0x74)},
    {"xterm mod", "\x1b[1;3A", Ext(0x98)}, {"xterm mod", "\x1b[1;5H", Ext(0x77)}, {"xterm mod", "\x1b[3;5~", Ext(0x93)},
    {"xterm mod", "\x1b[1;2P", Ext(0x54)}, {"xterm mod", "\x1b[1;5Q", Ext(0x5F)}, {"xterm mod", "\x1b[21;3~", Ext(0x71)},
    {"xterm mod", "\x1b[24;2~", Ext(0x88)}, {"xterm mod", "\x1bO5R", Ext(0x60)},  {"xterm mod", "\x1b[1;6B", Ext(0x91)},
    // Meta is dropped; Ctrl wins over Alt, Alt over Shift.
    {"xterm mod", "\x1b[1;9A", Ext(0x48)}, {"xterm mod", "\x1b[1;10A", Ext(0x48)}, {"xterm mod", "\x1b[1;11A", Ext(0x98)},
    {"xterm mod", "\x1b[1;13D", Ext(0x73)}, {"xterm mod", "\x1b[1;7A", Ext(0x8D)}, {"xterm mod", "\x1b[1;8A", Ext(0x8D)},
    {"xterm mod", "\x1b[1;4A", Ext(0x98)}, {"xterm mod", "\x1b[5;16~", Ext(0x84)}, {"xterm mod", "\x1b[1;0A", Ext(0x48)},
    {"xterm mod", "\x1bO9P", Ext(0x3B)},
    // VT220: the editing keys and function keys by number.
    {"vt220", "\x1b[1~", Ext(0x47)},      {"vt220", "\x1b[4~", Ext(0x4F)},     {"vt220", "\x1b[11~", Ext(0x3B)},
    {"vt220", "\x1b[12~", Ext(0x3C)},     {"vt220", "\x1b[13~", Ext(0x3D)},    {"vt220", "\x1b[14~", Ext(0x3E)},
    {"vt220", "\x1b[17~", Ext(0x40)},     {"vt220", "\x1b[18~", Ext(0x41)},    {"vt220", "\x1b[19~", Ext(0x42)},
    {"vt220", "\x1b[20~", Ext(0x43)},
    // The Linux console: F1 to F5 as ESC [ [ letter.
    {"linux", "\x1b[[A", Ext(0x3B)},      {"linux", "\x1b[[B", Ext(0x3C)},     {"linux", "\x1b[[C", Ext(0x3D)},
    {"linux", "\x1b[[D", Ext(0x3E)},      {"linux", "\x1b[[E", Ext(0x3F)},
    // rxvt: its Home and End, shifted and control cursor keys, modified editing keys.
    {"rxvt", "\x1b[7~", Ext(0x47)},       {"rxvt", "\x1b[8~", Ext(0x4F)},      {"rxvt", "\x1b[a", Ext(0x48)},
    {"rxvt", "\x1b[b", Ext(0x50)},        {"rxvt", "\x1b[c", Ext(0x4D)},       {"rxvt", "\x1b[d", Ext(0x4B)},
    {"rxvt", "\x1bOa", Ext(0x8D)},        {"rxvt", "\x1bOb", Ext(0x91)},       {"rxvt", "\x1bOc", Ext(0x74)},
    {"rxvt", "\x1bOd", Ext(0x73)},
    {"rxvt", "\x1b[3$", Ext(0x53)},       {"rxvt", "\x1b[7^", Ext(0x77)},      {"rxvt", "\x1b[8@", Ext(0x75)},
    // screen and tmux send the VT220 Home and End and xterm's other keys.
    {"screen", "\x1b[1~", Ext(0x47)},     {"screen", "\x1b[4~", Ext(0x4F)},    {"tmux", "\x1bOA", Ext(0x48)},
    {"tmux", "\x1b[1;5D", Ext(0x73)},
    // Alt with a letter is the PC's Alt key; Alt with a key sequence is that key.
    {"alt", "\x1b" "d", Ext(0x20)},      {"alt", "\x1b" "D", Ext(0x20)},     {"alt", "\x1bq", Ext(0x10)},
    {"alt", "\x1b\x1b[A", Ext(0x48)},     {"alt", "\x1b" "1", {}},
    // Escape sequences in no table are consumed whole and give nothing.
    {"unknown", "\x1b[200~", {}},         {"unknown", "\x1b[?1;2c", {}},       {"unknown", "\x1b[1;2;3;4;5X", {}},
    {"unknown", "\x1b[12;40R", {}},       {"unknown", "\x1bO5j", {}},          {"unknown", "\x1b[E", {}},
    {"unknown", "\x1b[99~", {}},          {"unknown", "\x1b[1 q", {}},         {"unknown", "\x1bOE", {}},
    {"unknown", "\x1bO2p", {}},           {"unknown", "\x1b[99999999999;5A", {}}, {"unknown", "\x1b[5;99999999999~", Ext(0x84)},
    // The terminal's strings (colour and status replies, titles) to ST or BEL.
    {"string", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}}, {"string", "\x1b]0;title\x07", {}},
    {"string", "\x1bP1$r0m\x1b\\", {}}, {"string", "\x1b_apc\x1b\\", {}}, {"string", "\x1b^pm\x07", {}},
    {"string", "\x1bXsos\x1b\\", {}},
    // Control keys and characters.
    {"keys", "\r", {13}},                 {"keys", "\n", {13}},                {"keys", "\r\n", {13}},
    {"keys", "\x7f", {8}},
    {"keys", "\x08", {8}},                {"keys", "\t", {9}},                 {"keys", "\x03", {3}},
    {"keys", std::string(1, '\0'), {}},   {"keys", "a", {'a'}},
    // UTF-8: code page 437 from 20h on; glyphs of the control codes and unknown characters dropped.
    {"utf8", "\xc3\xbc", {0x81}},         {"utf8", "\xc3\xa9", {0x82}},        {"utf8", "\xe2\x94\x80", {0xC4}},
    {"utf8", "\xc3\x9f", {0xE1}},         {"utf8", "\xe2\x99\xaa", {}},        {"utf8", "\xe2\x97\x98", {}},
    {"utf8", "\xe2\x98\xba", {}},         {"utf8", "\xe2\x86\x90", {}},        {"utf8", "\xe2\x8c\x82", {}},
    {"utf8", "\xe2\x82\xac", {}},         {"utf8", "\xf0\x9f\x98\x80", {}},    {"utf8", "\xc2\x85", {}},
    // C0 and C1 are never lead bytes (overlong forms of ASCII).
    {"utf8", "\xc0\x80", {}},             {"utf8", "\xc1\xbf", {}},            {"utf8", "\xe0\x80\xaf", {}},
};

// Every built-in sequence of the decoder is in the table above, with its key.
TEST(ConsoleKeyDecoder, TheTableCoversEveryBuiltInSequence) {
  for (const ConsoleBuiltInKey& entry : ConsoleBuiltInKeys()) {
    SCOPED_TRACE(testing::PrintToString(std::string(entry.bytes)));
    const Case* found = nullptr;
    for (const Case& c : kCases) {
      if (c.sent == entry.bytes) found = &c;
    }
    if (found == nullptr) {
      ADD_FAILURE() << "not in the table";
      continue;
    }
    EXPECT_EQ(found->keys, Keys(entry.key.bytes, entry.key.bytes + entry.key.count));
  }
}

Keys WithX(Keys keys) {
  keys.push_back('x');
  return keys;
}

TEST(ConsoleKeyDecoder, EverySequenceWholeAndSplitAtEveryPoint) {
  for (const Case& c : kCases) {
    const std::string sent = c.sent + "x";
    SCOPED_TRACE(std::string(c.family) + " " + testing::PrintToString(c.sent));
    EXPECT_EQ(Decode({sent}), WithX(c.keys));
    for (std::size_t at = 1; at < sent.size(); ++at) {
      EXPECT_EQ(Decode({sent.substr(0, at), sent.substr(at)}), WithX(c.keys)) << "split at " << at;
    }
    std::vector<std::string> bytes;
    for (char b : sent) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), WithX(c.keys)) << "a byte a read";
  }
}

// Each key once, as xterm sends it with "#" where its modifier parameter
// goes, and the PC codes of the key plain, with Shift, Ctrl and Alt, as the
// PC keyboard gives them (the cursor and editing keys stay themselves with
// Shift). The rows are expanded over every modifier parameter.
struct ModifiedKeyRow {
  const char* sequence;
  std::uint8_t plain, shift, ctrl, alt;
};
const ModifiedKeyRow kModifiedKeyRows[] = {
    {"\x1b[1;#P", 0x3B, 0x54, 0x5E, 0x68},   {"\x1b[1;#Q", 0x3C, 0x55, 0x5F, 0x69},
    {"\x1b[1;#R", 0x3D, 0x56, 0x60, 0x6A},   {"\x1b[1;#S", 0x3E, 0x57, 0x61, 0x6B},
    {"\x1b[15;#~", 0x3F, 0x58, 0x62, 0x6C},  {"\x1b[17;#~", 0x40, 0x59, 0x63, 0x6D},
    {"\x1b[18;#~", 0x41, 0x5A, 0x64, 0x6E},  {"\x1b[19;#~", 0x42, 0x5B, 0x65, 0x6F},
    {"\x1b[20;#~", 0x43, 0x5C, 0x66, 0x70},  {"\x1b[21;#~", 0x44, 0x5D, 0x67, 0x71},
    {"\x1b[23;#~", 0x85, 0x87, 0x89, 0x8B},  {"\x1b[24;#~", 0x86, 0x88, 0x8A, 0x8C},
    {"\x1b[1;#A", 0x48, 0x48, 0x8D, 0x98},   {"\x1b[1;#B", 0x50, 0x50, 0x91, 0xA0},
    {"\x1b[1;#D", 0x4B, 0x4B, 0x73, 0x9B},   {"\x1b[1;#C", 0x4D, 0x4D, 0x74, 0x9D},
    {"\x1b[1;#H", 0x47, 0x47, 0x77, 0x97},   {"\x1b[1;#F", 0x4F, 0x4F, 0x75, 0x9F},
    {"\x1b[5;#~", 0x49, 0x49, 0x84, 0x99},   {"\x1b[6;#~", 0x51, 0x51, 0x76, 0xA1},
    {"\x1b[2;#~", 0x52, 0x52, 0x92, 0xA2},   {"\x1b[3;#~", 0x53, 0x53, 0x93, 0xA3},
};

// xterm's parameter is 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8. Meta is
// dropped; Ctrl wins over Alt, Alt over Shift.
TEST(ConsoleKeyDecoder, EveryKeyWithEveryModifierGivesItsPcCode) {
  for (const ModifiedKeyRow& row : kModifiedKeyRows) {
    for (int held = 0; held < 16; ++held) {
      std::string sent = row.sequence;
      sent.replace(sent.find('#'), 1, std::to_string(held + 1));
      sent += "x";
      const std::uint8_t code = (held & 4) != 0 ? row.ctrl : (held & 2) != 0 ? row.alt : (held & 1) != 0 ? row.shift
                                                                                                         : row.plain;
      SCOPED_TRACE(testing::PrintToString(sent));
      EXPECT_EQ(Decode({sent}), WithX(Ext(code)));
      for (std::size_t at = 1; at < sent.size(); ++at) {
        EXPECT_EQ(Decode({sent.substr(0, at), sent.substr(at)}), WithX(Ext(code))) << "split at " << at;
      }
    }
  }
}

TEST(ConsoleKeyDecoder, KeysBackToBackInOneRead) {
  EXPECT_EQ(Decode({"\x1b[1~AB\x1b[4~\x1b[DZ"}), (Keys{0, 0x47, 'A', 'B', 0, 0x4F, 0, 0x4B, 'Z'}));
  EXPECT_EQ(Decode({"\x1b[[B\x1b[[CQ"}), (Keys{0, 0x3C, 0, 0x3D, 'Q'}));
  EXPECT_EQ(Decode({"M\xc3", "\xbcller"}), (Keys{'M', 0x81, 'l', 'l', 'e', 'r'}));
  EXPECT_EQ(Decode({"a", std::string(1, '\0'), "b"}), (Keys{'a', 'b'})) << "NUL takes nothing with it";
  EXPECT_EQ(Decode({"K\xe2\x99\xaaR"}), (Keys{'K', 'R'})) << "a control glyph is no Enter";
}

// The time-out decides what a lone ESC, or an unfinished sequence, was.
TEST(ConsoleKeyDecoder, EscTimeout) {
  struct TimeoutCase {
    std::vector<std::string> reads;  // the time-out passes after each
    Keys keys;
  };
  const TimeoutCase cases[] = {
      {{"\x1b"}, {27}},
      {{"\x1b", "x"}, {27, 'x'}},
      {{"\x1b\x1b"}, {27, 27}},
      {{"\x1bO"}, {0, 0x18}},                  // Alt-O
      {{"\x1b[", "A"}, {}},                    // the tail of a broken sequence is dropped too
      {{"\x1b[1", "~x"}, {'x'}},
      {{"\x1b[1;5", "Dx"}, {'x'}},
      {{"\x1b[[", "Ax"}, {'x'}},
      {{"\x1b[A", "\x1b[B"}, {0, 0x48, 0, 0x50}},
      {{"M\xc3", "\xbc"}, {'M', 0x81}},        // a character split over reads waits for its rest
      {{"\x1b[1~"}, {0, 0x47}},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    EXPECT_EQ(DecodeWithTimeouts(c.reads), c.keys);
  }
}

// A paste of lines: CR LF is one Enter, LF alone is Enter, CR CR is two.
TEST(ConsoleKeyDecoder, CrLfIsOneEnter) {
  struct LineCase {
    std::vector<std::string> reads;
    Keys keys;
  };
  const LineCase cases[] = {
      {{"ab\r\ncd\r\n"}, {'a', 'b', 13, 'c', 'd', 13}},
      {{"a\r", "\nb"}, {'a', 13, 'b'}},
      {{"\n\n"}, {13, 13}},
      {{"\r\r\n"}, {13, 13}},
      {{"\n\r"}, {13, 13}},
      {{"\r\x1b[A\n"}, {13, 0, 0x48, 13}},
      {{"\r\xc3", "\xa9\n"}, {13, 0x82, 13}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    EXPECT_EQ(Decode(c.reads), c.keys);
  }
}

// The terminal's strings between typed keys leave nothing in the answer.
TEST(ConsoleKeyDecoder, TerminalStringsAreConsumedWhole) {
  EXPECT_EQ(Decode({"ab\x1b]11;rgb:0000/0000/0000\x1b\\\x1bP1$r0m\x1b\\cd"}), (Keys{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(Decode({"\x1b]2;no end\x1b[A"}), Ext(0x48)) << "another sequence ends the string";
  EXPECT_EQ(Decode({"\x1b]", "1", "1;rgb", ":0/0/0\x1b", "\\z"}), (Keys{'z'}));
  struct TimeoutCase {
    std::vector<std::string> reads;  // the time-out passes after each
    Keys keys;
  };
  const TimeoutCase cases[] = {
      // A string's introducer alone may be Alt with the letter: it comes
      // with the first key that shows it was typed, the keys after it too.
      {{"\x1bP", "\r"}, {0, 0x19, 13}},                  // Alt-P
      {{"\x1bX", "ab\r"}, {0, 0x2D, 'a', 'b', 13}},      // Alt-X
      {{"\x1b]", "x\r"}, {'x', 13}},                     // Alt-] is no PC key
      {{"\x1bP", "q\x1b[A"}, {0, 0x19, 'q', 0, 0x48}},   // another sequence shows it too
      {{"\x1bP", std::string(70, 'k')}, Keys(1, 0) + Keys(1, 0x19) + Keys(70, 'k')},  // so does the bound
      // A string goes on after any gap and ends at its terminator only.
      {{"\x1b]11;rgb:00", "00/0000/0000\x1b\\xy"}, {'x', 'y'}},
      {{"\x1bPabc\x1b", "\\x"}, {'x'}},
      {{"\x1bP", "1$r0m\x1b\\x"}, {'x'}},
      {{"\x1b]", "10;rgb:ffff/ffff/ffff\x07x"}, {'x'}},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    EXPECT_EQ(DecodeWithTimeouts(c.reads), c.keys);
  }
}

// The terminal's replies to what a program may ask (device attributes,
// mode reports, the cursor's place, colours, status strings, the
// terminal's version, keyboard flags), focus and mouse reports, 7-bit and
// 8-bit: none types anything, whole, split at every byte, split with the
// ESC time-out passing there (a gap), or a byte a read with the time-out
// after each. A lone ESC and a gap is the Escape key, so that split alone
// is left out.
struct Reply {
  const char* name;
  std::string bytes;
  bool utf8 = true;
};
const Reply kReplies[] = {
    {"DA1", "\x1b[?62;22c"},
    {"DA1 vt100", "\x1b[?1;2c"},
    {"DA2", "\x1b[>41;380;0c"},
    {"DECRPM private mode", "\x1b[?2004;2$y"},
    {"DECRPM ANSI mode", "\x1b[4;2$y"},
    {"CPR", "\x1b[12;40R"},
    {"DECXCPR", "\x1b[?12;40;1R"},
    {"window size", "\x1b[8;25;80t"},
    {"OSC 4 BEL", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"OSC 10 ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"OSC 11 C1 ST", "\x1b]11;rgb:0000/0000/0000\xc2\x9c"},
    {"OSC 11 8-bit ST", "\x1b]11;rgb:0000/0000/0000\x9c", false},
    {"DCS DECRQSS", "\x1bP1$r0;1m\x1b\\"},
    {"DCS XTVERSION", "\x1bP>|xterm(380)\x1b\\"},
    {"APC", "\x1b_Gi=1;OK\x1b\\"},
    {"kitty keyboard flags", "\x1b[?1u"},
    {"kitty keyboard none", "\x1b[?0u"},
    {"focus in", "\x1b[I"},
    {"focus out", "\x1b[O"},
    {"SGR mouse press", "\x1b[<0;10;5M"},
    {"SGR mouse release", "\x1b[<0;10;5m"},
    {"urxvt mouse", "\x1b[32;10;5M"},
    {"X10 mouse", "\x1b[M !!"},
    {"8-bit DA1", "\x9b?62;22c", false},
    {"8-bit DECRPM", "\x9b?2004;2$y", false},
    {"8-bit OSC", "\x9d" "11;rgb:0000/0000/0000\x9c", false},
    {"8-bit DCS", "\x90>|xterm(380)\x9c", false},
    {"C1 as UTF-8 DA1", "\xc2\x9b?62;22c"},
    {"C1 as UTF-8 OSC", "\xc2\x9d" "11;rgb:0000/0000/0000\xc2\x9c"},
};

Keys DecodeReply(bool utf8, const std::vector<std::string>& reads, bool timeouts) {
  ConsoleKeyDecoder decoder;
  decoder.utf8 = utf8;
  std::vector<ConsoleKeyBytes> keys;
  for (const std::string& read : reads) {
    ConsoleKeyDecoderFeed(decoder, read, keys);
    if (timeouts && !(decoder.pending == "\x1b" && !decoder.in_string)) ConsoleKeyDecoderTimeout(decoder, keys);
  }
  Keys bytes;
  for (const ConsoleKeyBytes& key : keys) bytes.insert(bytes.end(), key.bytes, key.bytes + key.count);
  return bytes;
}

TEST(ConsoleKeyDecoder, TerminalRepliesTypeNothingHoweverSplit) {
  for (const Reply& reply : kReplies) {
    SCOPED_TRACE(std::string(reply.name) + " " + testing::PrintToString(reply.bytes));
    const std::string sent = "a" + reply.bytes + "b";
    const Keys typed = {'a', 'b'};
    EXPECT_EQ(DecodeReply(reply.utf8, {sent}, false), typed);
    for (std::size_t at = 1; at < sent.size(); ++at) {
      const std::vector<std::string> reads = {sent.substr(0, at), sent.substr(at)};
      EXPECT_EQ(DecodeReply(reply.utf8, reads, false), typed) << "split at " << at;
      EXPECT_EQ(DecodeReply(reply.utf8, reads, true), typed) << "split at " << at << " with a gap";
    }
    std::vector<std::string> bytes;
    for (char b : sent) bytes.emplace_back(1, b);
    EXPECT_EQ(DecodeReply(reply.utf8, bytes, true), typed) << "a byte a read, a gap after each";
  }
}

// rxvt's shifted editing keys end at "$"; a mode report goes on past it.
TEST(ConsoleKeyDecoder, DollarEndsOnlyRxvtsShiftedKeys) {
  EXPECT_EQ(Decode({"\x1b[2$y"}), Ext(0x52) + Keys{'y'});
  EXPECT_EQ(Decode({"\x1b[?2$y"}), Keys{});
  EXPECT_EQ(Decode({"\x1b[2;1$y"}), Keys{});
}

// Outside UTF-8 the 8-bit introducers give the keys their ESC forms give.
TEST(ConsoleKeyDecoder, EightBitIntroducersOutsideUtf8) {
  ConsoleKeyDecoder decoder;
  decoder.utf8 = false;
  EXPECT_EQ(Decode(decoder, {"\x9b" "A\x8fP\x9b" "3~"}), Ext(0x48) + Ext(0x3B) + Ext(0x53));
}

// Keys between a bracketed paste's marks are marked pasted, whatever the
// reads; the marks themselves give nothing.
TEST(ConsoleKeyDecoder, BracketedPasteMarksItsKeys) {
  const std::string sent = "a\x1b[200~b\x1d\r\n\x1b[201~\x1d";
  const std::vector<bool> pasted = {false, true, true, true, false};
  for (std::size_t at = 0; at <= sent.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    ConsoleKeyDecoder decoder;
    std::vector<ConsoleKeyBytes> keys;
    ConsoleKeyDecoderFeed(decoder, sent.substr(0, at), keys);
    ConsoleKeyDecoderFeed(decoder, sent.substr(at), keys);
    ASSERT_EQ(keys.size(), pasted.size());
    const Keys bytes = {'a', 'b', 0x1D, 13, 0x1D};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].bytes[0], bytes[i]) << i;
      EXPECT_EQ(keys[i].pasted, pasted[i]) << i;
    }
  }
}

// Nothing a terminal sends makes the decoder keep more than a key's worth:
// endless strings, parameters and intermediates are consumed as they come.
TEST(ConsoleKeyDecoder, PendingBytesStayBounded) {
  const std::string starts[] = {"\x1b[", "\x1b[1;", "\x1bO", "\x1b]", "\x1bP"};
  const char fills[] = {' ', '9', ';', 'q'};
  for (const std::string& start : starts) {
    for (char fill : fills) {
      SCOPED_TRACE(testing::PrintToString(start) + " then " + fill);
      ConsoleKeyDecoder decoder;
      std::vector<ConsoleKeyBytes> keys;
      ConsoleKeyDecoderFeed(decoder, start, keys);
      for (int i = 0; i < 1000; ++i) {
        ConsoleKeyDecoderFeed(decoder, std::string(100, fill), keys);
        ASSERT_LE(decoder.pending.size(), kConsoleLongestSequence);
      }
      ConsoleKeyDecoderTimeout(decoder, keys);
      ConsoleKeyDecoderFeed(decoder, "\x1b[Ax", keys);
      ASSERT_GE(keys.size(), 2u);
      EXPECT_EQ(keys[keys.size() - 2].bytes[1], 0x48);
      EXPECT_EQ(keys.back().bytes[0], 'x');
    }
  }
  // An overlong sequence is dropped whole, whatever the reads.
  const std::string overlong = "\x1b[" + std::string(200, ' ') + "Ax";
  EXPECT_EQ(Decode({overlong}), (Keys{'x'}));
  EXPECT_EQ(Decode({overlong.substr(0, 100), overlong.substr(100)}), (Keys{'x'}));
  EXPECT_EQ(Decode({"\x1b[" + std::string(100, '1') + ";5Ax"}), (Keys{'x'}));
}

TEST(ConsoleKeyDecoder, WaitsForEscapeOnlyInsideAnEscapeSequence) {
  ConsoleKeyDecoder decoder;
  std::vector<ConsoleKeyBytes> keys;
  ConsoleKeyDecoderFeed(decoder, "\x1b[1", keys);
  EXPECT_TRUE(ConsoleKeyDecoderWaitsForEscape(decoder));
  ConsoleKeyDecoderFeed(decoder, "~\xc3", keys);
  EXPECT_FALSE(ConsoleKeyDecoderWaitsForEscape(decoder));
  EXPECT_EQ(keys.size(), 1u);
}

// Sequences of the terminal's own description come on top of the table.
TEST(ConsoleKeyDecoder, AddedSequencesComeFirst) {
  ConsoleKeyDecoder decoder;
  ConsoleKeyBytes f1;
  f1.bytes[1] = 0x3B;
  f1.count = 2;
  ConsoleKeyBytes f5;
  f5.bytes[1] = 0x3F;
  f5.count = 2;
  ConsoleKeyDecoderAdd(decoder, "\x1b[M", f1);     // not in the table
  ConsoleKeyDecoderAdd(decoder, "\x1b[11~", f5);   // another key than the table's
  ConsoleKeyDecoderAdd(decoder, "x", f5);          // not an escape sequence: ignored
  EXPECT_EQ(Decode(decoder, {"\x1b[", "Mx\x1b[11~\x1b[12~"}), (Keys{0, 0x3B, 'x', 0, 0x3F, 0, 0x3C}));
}

// Outside a UTF-8 locale: UTF-8 where the bytes form it, Latin-1 otherwise.
TEST(ConsoleKeyDecoder, Latin1WhereNotUtf8) {
  struct Latin1Case {
    std::vector<std::string> reads;  // the time-out passes after the last
    Keys keys;
  };
  const Latin1Case cases[] = {
      {{"M\xfc", "ller\x85"}, {'M', 0x81, 'l', 'l', 'e', 'r'}},
      {{"M\xc3", "\xbcller"}, {'M', 0x81, 'l', 'l', 'e', 'r'}},
      {{"caf\xe9", "!"}, {'c', 'a', 'f', 0x82, '!'}},
      {{"caf\xe9"}, {'c', 'a', 'f', 0x82}},
  };
  for (const Latin1Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reads));
    ConsoleKeyDecoder decoder;
    decoder.utf8 = false;
    std::vector<ConsoleKeyBytes> keys;
    for (const std::string& read : c.reads) ConsoleKeyDecoderFeed(decoder, read, keys);
    ConsoleKeyDecoderTimeout(decoder, keys);
    Keys bytes;
    for (const ConsoleKeyBytes& key : keys) bytes.insert(bytes.end(), key.bytes, key.bytes + key.count);
    EXPECT_EQ(bytes, c.keys);
  }
}

}  // namespace
