#include "platform/console/console_keys.h"

#include <algorithm>
#include <array>
#include <curses.h>

#include "platform/dos/ascii.h"
#include "platform/dos/cp437.h"

namespace {

constexpr std::uint8_t kFirstTypedCode = 0x20;  // below: the glyphs of control codes, never typed as keys

struct KeyCodeEntry {
  int key_code = 0;
  std::uint8_t scan_code = 0;
};

// Terminal library key codes and the PC scan codes of the same keys.
constexpr std::array<KeyCodeEntry, 23> kExtendedKeys = {{
    {KEY_F(1), kScanF1}, {KEY_F(2), kScanF2}, {KEY_F(3), kScanF3}, {KEY_F(4), kScanF4},
    {KEY_F(5), kScanF5}, {KEY_F(6), kScanF6}, {KEY_F(7), kScanF7}, {KEY_F(8), kScanF8},
    {KEY_F(9), kScanF9}, {KEY_F(10), kScanF10}, {KEY_F(11), kScanF11}, {KEY_F(12), kScanF12},
    {KEY_UP, kScanUp},    {KEY_DOWN, kScanDown}, {KEY_LEFT, kScanLeft}, {KEY_RIGHT, kScanRight},
    {KEY_HOME, kScanHome}, {KEY_END, kScanEnd},  {KEY_PPAGE, kScanPgUp}, {KEY_NPAGE, kScanPgDn},
    {KEY_IC, kScanIns},   {KEY_DC, kScanDel},    {KEY_BTAB, kScanShiftTab},
}};

// The keypad's corner and centre keys type their digits, as the PC keypad
// does with NumLock on (with it off the terminal sends the cursor keys).
struct KeypadEntry {
  int key_code = 0;
  std::uint8_t digit = 0;
};
constexpr std::array<KeypadEntry, 5> kKeypadKeys = {{
    {KEY_A1, '7'}, {KEY_A3, '9'}, {KEY_B2, '5'}, {KEY_C1, '1'}, {KEY_C3, '3'},
}};

// The letter rows of the PC keyboard and the scan code of each row's first key.
struct LetterRow {
  const char* letters = "";
  std::uint8_t first_scan_code = 0;
};
constexpr std::array<LetterRow, 3> kLetterRows = {{
    {"qwertyuiop", kScanQ},
    {"asdfghjkl", kScanA},
    {"zxcvbnm", kScanZ},
}};

// A sequence of the common terminals and the key it is: an extended key's
// scan code, or (scan code 0) an ordinary byte.
struct BuiltInSequence {
  std::string_view bytes;
  std::uint8_t scan_code = 0;
  std::uint8_t plain = 0;
};

constexpr auto kBuiltInSequences = std::to_array<BuiltInSequence>({
    // Cursor keys, normal and application mode (xterm, screen, tmux, rxvt, the Linux console).
    {"\x1b[A", kScanUp}, {"\x1b[B", kScanDown}, {"\x1b[C", kScanRight}, {"\x1b[D", kScanLeft},
    {"\x1b[H", kScanHome}, {"\x1b[F", kScanEnd},
    {"\x1bOA", kScanUp}, {"\x1bOB", kScanDown}, {"\x1bOC", kScanRight}, {"\x1bOD", kScanLeft},
    {"\x1bOH", kScanHome}, {"\x1bOF", kScanEnd},
    {"\x1b[Z", kScanShiftTab},
    // The keypad in application mode (xterm, rxvt, screen, tmux; the Linux
    // console's digits, point and Enter): its characters, Enter as Enter.
    {"\x1bOp", 0, '0'}, {"\x1bOq", 0, '1'}, {"\x1bOr", 0, '2'}, {"\x1bOs", 0, '3'}, {"\x1bOt", 0, '4'},
    {"\x1bOu", 0, '5'}, {"\x1bOv", 0, '6'}, {"\x1bOw", 0, '7'}, {"\x1bOx", 0, '8'}, {"\x1bOy", 0, '9'},
    {"\x1bOn", 0, '.'}, {"\x1bOl", 0, ','}, {"\x1bOk", 0, '+'}, {"\x1bOm", 0, '-'}, {"\x1bOj", 0, '*'},
    {"\x1bOo", 0, '/'}, {"\x1bOX", 0, '='}, {"\x1bOM", 0, kCarriageReturn},
    // The editing keys as VT220 sends them, with rxvt's Home and End.
    {"\x1b[1~", kScanHome}, {"\x1b[2~", kScanIns}, {"\x1b[3~", kScanDel}, {"\x1b[4~", kScanEnd},
    {"\x1b[5~", kScanPgUp}, {"\x1b[6~", kScanPgDn}, {"\x1b[7~", kScanHome}, {"\x1b[8~", kScanEnd},
    // Function keys: xterm's F1-F4, VT220's and rxvt's numbers, the Linux console's F1-F5.
    {"\x1bOP", kScanF1}, {"\x1bOQ", kScanF2}, {"\x1bOR", kScanF3}, {"\x1bOS", kScanF4},
    {"\x1b[11~", kScanF1}, {"\x1b[12~", kScanF2}, {"\x1b[13~", kScanF3}, {"\x1b[14~", kScanF4}, {"\x1b[15~", kScanF5},
    {"\x1b[17~", kScanF6}, {"\x1b[18~", kScanF7}, {"\x1b[19~", kScanF8}, {"\x1b[20~", kScanF9}, {"\x1b[21~", kScanF10},
    {"\x1b[23~", kScanF11}, {"\x1b[24~", kScanF12},
    {"\x1b[[A", kScanF1}, {"\x1b[[B", kScanF2}, {"\x1b[[C", kScanF3}, {"\x1b[[D", kScanF4}, {"\x1b[[E", kScanF5},
    // rxvt: shifted cursor keys are the cursor keys, control ones the PC's Ctrl codes.
    {"\x1b[a", kScanUp}, {"\x1b[b", kScanDown}, {"\x1b[c", kScanRight}, {"\x1b[d", kScanLeft},
    {"\x1bOa", kScanCtrlUp}, {"\x1bOb", kScanCtrlDown}, {"\x1bOc", kScanCtrlRight}, {"\x1bOd", kScanCtrlLeft},
});

// The PC codes of a key with Shift, Ctrl and Alt.
struct ModifiedKey {
  std::uint8_t base = 0;
  std::uint8_t shift = 0;
  std::uint8_t ctrl = 0;
  std::uint8_t alt = 0;
};

constexpr std::array<ModifiedKey, 22> kModifiedKeys = {{
    {kScanF1, kScanShiftF1, kScanCtrlF1, kScanAltF1},
    {kScanF2, kScanShiftF1 + 1, kScanCtrlF1 + 1, kScanAltF1 + 1},
    {kScanF3, kScanShiftF1 + 2, kScanCtrlF1 + 2, kScanAltF1 + 2},
    {kScanF4, kScanShiftF1 + 3, kScanCtrlF1 + 3, kScanAltF1 + 3},
    {kScanF5, kScanShiftF1 + 4, kScanCtrlF1 + 4, kScanAltF1 + 4},
    {kScanF6, kScanShiftF1 + 5, kScanCtrlF1 + 5, kScanAltF1 + 5},
    {kScanF7, kScanShiftF1 + 6, kScanCtrlF1 + 6, kScanAltF1 + 6},
    {kScanF8, kScanShiftF1 + 7, kScanCtrlF1 + 7, kScanAltF1 + 7},
    {kScanF9, kScanShiftF1 + 8, kScanCtrlF1 + 8, kScanAltF1 + 8},
    {kScanF10, kScanShiftF1 + 9, kScanCtrlF1 + 9, kScanAltF1 + 9},
    {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11},
    {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12},
    {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp},
    {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown},
    {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft},
    {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight},
    {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome},
    {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd},
    {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp},
    {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn},
    {kScanIns, kScanIns, kScanCtrlIns, kScanAltIns},
    {kScanDel, kScanDel, kScanCtrlDel, kScanAltDel},
}};

// xterm's modifier parameter: 1 + the sum of Shift 1, Alt 2, Ctrl 4, Meta 8.
// The PC has no Meta key: it is dropped, as an ESC in front of a key
// sequence is. With Ctrl and Alt both held, Ctrl wins; Alt wins over Shift.
constexpr int kModifierShift = 1;
constexpr int kModifierAlt = 2;
constexpr int kModifierCtrl = 4;
constexpr int kModifierMeta = 8;
constexpr int kModifierBits = 0x0F;

// A parameter stops growing here: no key has a larger number.
constexpr int kParameterLimit = 9999;

ConsoleKeyBytes OneByte(std::uint8_t byte) {
  ConsoleKeyBytes key;
  key.bytes[0] = byte;
  key.count = 1;
  return key;
}

ConsoleKeyBytes Extended(std::uint8_t scan_code) {
  ConsoleKeyBytes key;
  key.bytes[0] = kExtendedKeyPrefix;
  key.bytes[1] = scan_code;
  key.count = 2;
  return key;
}

ConsoleKeyBytes BuiltInKey(const BuiltInSequence& entry) {
  return entry.scan_code != 0 ? Extended(entry.scan_code) : OneByte(entry.plain);
}

void Emit(std::vector<ConsoleKeyBytes>& keys, const ConsoleKeyBytes& key) {
  if (key.count > 0) keys.push_back(key);
}

// A character typed: its code page 437 code when that is 20h or above and
// not DEL; characters that exist only as the glyphs of control codes give nothing.
ConsoleKeyBytes TypedCharacter(char32_t code_point) {
  std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
  if (!byte || *byte < kFirstTypedCode || *byte == kDelete) return ConsoleKeyBytes{};
  return OneByte(*byte);
}

// A control or ASCII byte typed on its own.
ConsoleKeyBytes TypedByte(std::uint8_t byte) {
  if (byte == 0) return ConsoleKeyBytes{};  // NUL (Ctrl-Space) is no PC key
  return ConsoleMapChar(byte);
}

enum class Grammar { kComplete, kPartial, kBroken, kOverlong };

struct GrammarResult {
  Grammar kind = Grammar::kPartial;
  std::size_t length = 0;  // of the whole sequence, or of the bytes to drop when broken or overlong
};

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The extent of the CSI (ESC [) or SS3 (ESC O) sequence at the start of
// `bytes`: parameters, intermediates, final byte. The Linux console's
// ESC [ [ letter and rxvt's "$" after a number end a sequence too. One
// still going on after the longest a key has is overlong, however the
// bytes came in.
GrammarResult ParseControlSequence(std::string_view bytes) {
  if (bytes.size() > kConsoleLongestSequence) {
    const GrammarResult within = ParseControlSequence(bytes.substr(0, kConsoleLongestSequence));
    if (within.kind == Grammar::kPartial) return {Grammar::kOverlong, kConsoleLongestSequence};
    return within;
  }
  const bool csi = bytes[1] == '[';
  std::size_t i = 2;
  if (csi && bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() == 3) return {Grammar::kPartial, 0};
    if (IsFinal(static_cast<unsigned char>(bytes[3]))) return {Grammar::kComplete, 4};
    return {Grammar::kBroken, 3};
  }
  while (i < bytes.size() && IsParameter(static_cast<unsigned char>(bytes[i]))) ++i;
  // rxvt's shifted keys, ESC [ digits $, end at the "$"; anywhere else it
  // is an intermediate (a mode report: ESC [ ? 2004 ; 2 $ y).
  const bool digits_only = i > 2 && bytes.substr(2, i - 2).find_first_not_of("0123456789") == std::string_view::npos;
  while (csi && i < bytes.size() && IsIntermediate(static_cast<unsigned char>(bytes[i]))) {
    if (bytes[i] == '$' && digits_only) return {Grammar::kComplete, i + 1};
    ++i;
  }
  if (i == bytes.size()) return {Grammar::kPartial, 0};
  if (IsFinal(static_cast<unsigned char>(bytes[i]))) return {Grammar::kComplete, i + 1};
  return {Grammar::kBroken, i};
}

const BuiltInSequence* FindBuiltIn(std::string_view bytes) {
  for (const BuiltInSequence& entry : kBuiltInSequences) {
    if (entry.bytes == bytes) return &entry;
  }
  return nullptr;
}

// The parameters of a sequence as numbers (an empty one is 0).
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), kParameterLimit);
    } else {
      return {};
    }
  }
  return numbers;
}

ConsoleKeyBytes WithModifier(std::uint8_t scan_code, int modifier) {
  const int bits = modifier >= 1 ? (modifier - 1) & kModifierBits & ~kModifierMeta : 0;
  for (const ModifiedKey& entry : kModifiedKeys) {
    if (entry.base != scan_code) continue;
    if ((bits & kModifierCtrl) != 0) return Extended(entry.ctrl);
    if ((bits & kModifierAlt) != 0) return Extended(entry.alt);
    if ((bits & kModifierShift) != 0) return Extended(entry.shift);
    return Extended(entry.base);
  }
  return Extended(scan_code);
}

// A modified key as xterm (CSI 1;m A, CSI n;m ~, SS3 m P) or rxvt (CSI n $,
// CSI n ^, CSI n @) sends it; no bytes for any other sequence.
ConsoleKeyBytes ModifiedSequence(std::string_view sequence) {
  const char final_byte = sequence.back();
  const bool csi = sequence[1] == '[';
  const std::vector<int> numbers = Parameters(sequence.substr(2, sequence.size() - 3));
  if (numbers.empty()) return ConsoleKeyBytes{};
  std::string base;
  int modifier = 1;
  if (final_byte == '~' && csi && numbers.size() == 2) {
    base = "\x1b[" + std::to_string(numbers[0]) + "~";
    modifier = numbers[1];
  } else if (csi && numbers.size() == 1 && (final_byte == '$' || final_byte == '^' || final_byte == '@')) {
    base = "\x1b[" + std::to_string(numbers[0]) + "~";
    modifier = 1 + (final_byte == '$' ? kModifierShift : final_byte == '^' ? kModifierCtrl : kModifierCtrl | kModifierShift);
  } else if (csi && numbers.size() == 2 && numbers[0] <= 1) {
    const bool function_key = final_byte >= 'P' && final_byte <= 'S';
    base = std::string("\x1b") + (function_key ? "O" : "[") + final_byte;
    modifier = numbers[1];
  } else if (!csi && numbers.back() > 1) {
    base = std::string("\x1bO") + final_byte;
    modifier = numbers.back();
  } else {
    return ConsoleKeyBytes{};
  }
  const BuiltInSequence* entry = FindBuiltIn(base);
  if (entry == nullptr || entry->scan_code == 0) return ConsoleKeyBytes{};
  return WithModifier(entry->scan_code, modifier);
}

enum class Step { kProgress, kNeedMore };

// Looks the start of the pending bytes up in the added and the built-in
// tables: the key and its length, or whether a sequence may still come.
struct TableMatch {
  ConsoleKeyBytes key;
  std::size_t length = 0;
  bool may_continue = false;
};

TableMatch MatchTables(const ConsoleKeyDecoder& decoder) {
  TableMatch match;
  const std::string_view pending = decoder.pending;
  auto consider = [&](std::string_view bytes, const ConsoleKeyBytes& key) {
    if (pending.substr(0, bytes.size()) == bytes) {
      if (bytes.size() > match.length) {
        match.length = bytes.size();
        match.key = key;
      }
    } else if (bytes.size() > pending.size() && bytes.substr(0, pending.size()) == pending) {
      match.may_continue = true;
    }
  };
  for (const ConsoleKeyDecoder::Sequence& entry : decoder.added) consider(entry.bytes, entry.key);
  for (const BuiltInSequence& entry : kBuiltInSequences) {
    // An added sequence of the same bytes has been seen first and wins.
    consider(entry.bytes, BuiltInKey(entry));
  }
  return match;
}

// ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS): a string
// from the terminal (a colour or status reply), no key.
bool IsStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

constexpr char kStringTerminatorFinal = '\\';  // ESC \ is ST
constexpr std::uint8_t kCancel = 0x18;          // CAN and SUB end a string unfinished
constexpr std::uint8_t kSubstitute = 0x1A;
constexpr std::uint8_t kC1StringTerminator = 0x9C;
// U+009C, the C1 ST, as a UTF-8 terminal writes it.
constexpr std::string_view kUtf8StringTerminator = "\xc2\x9c";
// X10 mouse report: ESC [ M and three bytes of button and position.
constexpr int kMouseReportBytes = 3;
// A bracketed paste's marks.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The 7-bit form of an 8-bit C1 introducer (CSI, SS3, DCS, OSC, SOS, PM,
// APC): the character after ESC; 0 for any other code.
char C1Introducer(char32_t code) {
  switch (code) {
    case 0x9B: return '[';
    case 0x8F: return 'O';
    case 0x90: return 'P';
    case 0x9D: return ']';
    case 0x98: return 'X';
    case 0x9E: return '^';
    case 0x9F: return '_';
    default: return 0;
  }
}

// Where a string's body ends, from `from` on: the end found, or none yet.
struct StringEnd {
  enum class Kind { kNone, kTerminator, kNeedMore, kOtherSequence, kTyped } kind = Kind::kNone;
  std::size_t at = 0;      // the end's first byte
  std::size_t length = 0;  // of the terminator
};

// Looks for the end of a string's body. `held`: the body of a string whose
// introducer came alone, where a control key or DEL shows it was typed.
StringEnd FindStringEnd(const ConsoleKeyDecoder& decoder, std::size_t from, std::size_t limit, bool held) {
  const std::string& pending = decoder.pending;
  const std::size_t end = std::min(pending.size(), limit);
  for (std::size_t i = from; i < end; ++i) {
    const auto c = static_cast<unsigned char>(pending[i]);
    if (c == kBell) return {StringEnd::Kind::kTerminator, i, 1};
    if (c == kEscape) {
      if (i + 1 == pending.size()) return {StringEnd::Kind::kNeedMore, i, 0};
      if (pending[i + 1] == kStringTerminatorFinal) return {StringEnd::Kind::kTerminator, i, 2};
      return {StringEnd::Kind::kOtherSequence, i, 0};
    }
    if (!decoder.utf8 && c == kC1StringTerminator) return {StringEnd::Kind::kTerminator, i, 1};
    if (decoder.utf8 && c == static_cast<unsigned char>(kUtf8StringTerminator[0])) {
      if (i + 1 == pending.size()) return {StringEnd::Kind::kNeedMore, i, 0};
      if (pending[i + 1] == kUtf8StringTerminator[1]) return {StringEnd::Kind::kTerminator, i, 2};
      continue;
    }
    if (held && (c < 0x20 || c == kDelete)) return {StringEnd::Kind::kTyped, i, 0};
    if (c == kCancel || c == kSubstitute) return {StringEnd::Kind::kTerminator, i, 1};
  }
  return {StringEnd::Kind::kNone, end, 0};
}

// Consumes a terminal string up to its end, ST (ESC \, the C1 ST) or BEL
// (CAN and SUB cancel it), keeping nothing of it but the first byte of a
// terminator that may be split. Another sequence after ESC ends the string
// too, and is read as itself.
Step TakeString(ConsoleKeyDecoder& decoder) {
  std::string& pending = decoder.pending;
  const StringEnd found = FindStringEnd(decoder, 0, pending.size(), false);
  switch (found.kind) {
    case StringEnd::Kind::kNone:
      pending.clear();
      return Step::kNeedMore;
    case StringEnd::Kind::kNeedMore:
      pending.erase(0, found.at);
      return Step::kNeedMore;
    case StringEnd::Kind::kTerminator:
    case StringEnd::Kind::kTyped:
      pending.erase(0, found.at + found.length);
      break;
    case StringEnd::Kind::kOtherSequence:
      pending.erase(0, found.at);
      break;
  }
  decoder.in_string = false;
  return Step::kProgress;
}

// A held string (its introducer alone, then the ESC time-out): dropped
// whole when its end comes; when what follows shows it was typed, Alt with
// the letter, and the bytes after it are read as keys.
Step TakeHeldString(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys) {
  std::string& pending = decoder.pending;
  const StringEnd found = FindStringEnd(decoder, 2, kConsoleLongestSequence, true);
  if (found.kind == StringEnd::Kind::kTerminator) {
    pending.erase(0, found.at + found.length);
  } else if (found.kind == StringEnd::Kind::kNeedMore ||
             (found.kind == StringEnd::Kind::kNone && pending.size() <= kConsoleLongestSequence)) {
    return Step::kNeedMore;
  } else {
    Emit(keys, ConsoleMapAltChar(static_cast<char32_t>(pending[1])));
    pending.erase(0, 2);
  }
  decoder.in_string = false;
  decoder.string_held = false;
  return Step::kProgress;
}

Step TakeEscape(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys) {
  std::string& pending = decoder.pending;
  if (pending.size() == 1) return Step::kNeedMore;
  const char second = pending[1];
  if (second == kEscape) {
    // Alt with a key that is itself a sequence is that key; ESC ESC is Escape twice.
    if (pending.size() == 2) return Step::kNeedMore;
    if (pending[2] != '[' && pending[2] != 'O') Emit(keys, OneByte(kEscape));
    pending.erase(0, 1);
    return Step::kProgress;
  }
  const TableMatch match = MatchTables(decoder);
  if (match.length > 0) {
    Emit(keys, match.key);
    pending.erase(0, match.length);
    return Step::kProgress;
  }
  if (match.may_continue) return Step::kNeedMore;
  if (IsStringIntroducer(second)) {
    // Alone, it may be Alt with the key (Alt-P, Alt-X): the time-out says.
    if (pending.size() == 2) return Step::kNeedMore;
    decoder.in_string = true;
    pending.erase(0, 2);
    return Step::kProgress;
  }
  if (second == '[' || second == 'O') {
    const GrammarResult parsed = ParseControlSequence(pending);
    if (parsed.kind == Grammar::kPartial) return Step::kNeedMore;
    const std::string_view sequence = std::string_view(pending).substr(0, parsed.length);
    if (sequence == kPasteStart || sequence == kPasteEnd) {
      decoder.in_paste = sequence == kPasteStart;
    } else if (parsed.kind == Grammar::kComplete) {
      Emit(keys, ModifiedSequence(sequence));
    }
    // ESC [ M alone is an X10 mouse report: its three bytes follow.
    if (parsed.kind == Grammar::kComplete && parsed.length == 3 && second == '[' && pending[2] == 'M') {
      decoder.skip_bytes = kMouseReportBytes;
    }
    // An overlong sequence is dropped with the rest of it, as it comes.
    if (parsed.kind == Grammar::kOverlong) decoder.swallow_tail = true;
    pending.erase(0, parsed.length);
    return Step::kProgress;
  }
  const auto c = static_cast<unsigned char>(second);
  if (c >= 0x20 && c < 0x7F) {
    // Alt with a character: the letters are the PC's Alt keys, others nothing.
    Emit(keys, ConsoleMapAltChar(static_cast<char32_t>(c)));
    pending.erase(0, 2);
    return Step::kProgress;
  }
  Emit(keys, OneByte(kEscape));
  pending.erase(0, 1);
  return Step::kProgress;
}

// A character of 80h and above: UTF-8 when its bytes form one (also where
// the locale is not UTF-8, as most terminals send it anyway). Bytes that
// begin no character are dropped on a UTF-8 terminal and are Latin-1
// characters, one by one, on another; a whole sequence that is no
// character (an overlong form, a surrogate) is dropped on both.
Step TakeUtf8(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys) {
  std::string& pending = decoder.pending;
  const Utf8Step step = DecodeUtf8(pending);
  switch (step.kind) {
    case Utf8Step::Kind::kIncomplete: return Step::kNeedMore;
    case Utf8Step::Kind::kCharacter:
      if (C1Introducer(step.code_point) != 0) {
        // A C1 control written as UTF-8: its ESC form.
        pending.replace(0, step.length, {static_cast<char>(kEscape), C1Introducer(step.code_point)});
        return Step::kProgress;
      }
      Emit(keys, TypedCharacter(step.code_point));
      break;
    case Utf8Step::Kind::kNotACharacter: break;
    case Utf8Step::Kind::kMalformed:
      if (!decoder.utf8) {
        Emit(keys, TypedCharacter(static_cast<unsigned char>(pending[0])));
        pending.erase(0, 1);
        return Step::kProgress;
      }
      break;
  }
  pending.erase(0, step.length);
  return Step::kProgress;
}

// Drops what is left of a CSI sequence whose start timed out.
void SwallowTail(ConsoleKeyDecoder& decoder) {
  std::size_t i = 0;
  while (i < decoder.pending.size()) {
    const auto c = static_cast<unsigned char>(decoder.pending[i]);
    if (IsParameter(c) || IsIntermediate(c)) {
      decoder.tail_after_csi = false;
      ++i;
      continue;
    }
    if (IsFinal(c)) {
      // ESC [ and a gap, then M: an X10 mouse report, whose three bytes follow.
      if (i == 0 && c == 'M' && decoder.tail_after_csi) decoder.skip_bytes = kMouseReportBytes;
      ++i;
    }
    decoder.swallow_tail = false;
    decoder.tail_after_csi = false;
    break;
  }
  decoder.pending.erase(0, i);
}

}  // namespace

bool operator==(const ConsoleKeyBytes& a, const ConsoleKeyBytes& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.bytes[i] != b.bytes[i]) return false;
  }
  return true;
}

ConsoleKeyBytes ConsoleMapKeyCode(int key_code) {
  if (key_code == KEY_BACKSPACE) return OneByte(kBackspace);
  if (key_code == KEY_ENTER) return OneByte(kCarriageReturn);
  for (const KeypadEntry& entry : kKeypadKeys) {
    if (entry.key_code == key_code) return OneByte(entry.digit);
  }
  for (const KeyCodeEntry& entry : kExtendedKeys) {
    if (entry.key_code == key_code) return Extended(entry.scan_code);
  }
  return ConsoleKeyBytes{};
}

ConsoleKeyBytes ConsoleMapChar(char32_t code_point) {
  if (code_point == U'\n' || code_point == U'\r') return OneByte(kCarriageReturn);
  if (code_point == kDelete || code_point == kBackspace) return OneByte(kBackspace);
  std::optional<std::uint8_t> byte = UnicodeToCp437(code_point);
  if (!byte) return ConsoleKeyBytes{};
  return OneByte(*byte);
}

ConsoleKeyBytes ConsoleMapAltChar(char32_t code_point) {
  char32_t lower = code_point;
  if (lower >= U'A' && lower <= U'Z') lower = lower - U'A' + U'a';
  for (const LetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      if (static_cast<char32_t>(row.letters[i]) == lower) {
        return Extended(static_cast<std::uint8_t>(row.first_scan_code + i));
      }
    }
  }
  return ConsoleKeyBytes{};
}

std::vector<ConsoleBuiltInKey> ConsoleBuiltInKeys() {
  std::vector<ConsoleBuiltInKey> table;
  for (const BuiltInSequence& entry : kBuiltInSequences) table.push_back({entry.bytes, BuiltInKey(entry)});
  return table;
}

void ConsoleKeyDecoderAdd(ConsoleKeyDecoder& decoder, std::string_view bytes, const ConsoleKeyBytes& key) {
  if (bytes.size() < 2 || bytes[0] != kEscape || key.count == 0) return;
  for (ConsoleKeyDecoder::Sequence& entry : decoder.added) {
    if (entry.bytes == bytes) {
      entry.key = key;
      return;
    }
  }
  decoder.added.push_back({std::string(bytes), key});
}

void ConsoleKeyDecoderFeed(ConsoleKeyDecoder& decoder, std::string_view bytes, std::vector<ConsoleKeyBytes>& keys) {
  decoder.pending.append(bytes);
  std::size_t marked = keys.size();
  // The keys a step gave are pasted when a paste is open after it (its marks give no key).
  auto mark_pasted = [&] {
    for (; marked < keys.size(); ++marked) keys[marked].pasted = decoder.in_paste;
  };
  while (!decoder.pending.empty()) {
    mark_pasted();
    if (decoder.skip_bytes > 0) {
      const std::size_t skipped = std::min(decoder.pending.size(), static_cast<std::size_t>(decoder.skip_bytes));
      decoder.pending.erase(0, skipped);
      decoder.skip_bytes -= static_cast<int>(skipped);
      continue;
    }
    if (decoder.swallow_tail) {
      SwallowTail(decoder);
      continue;
    }
    if (decoder.in_string) {
      const Step step = decoder.string_held ? TakeHeldString(decoder, keys) : TakeString(decoder);
      if (step == Step::kNeedMore) break;
      continue;
    }
    const auto first = static_cast<unsigned char>(decoder.pending[0]);
    if (!decoder.utf8 && C1Introducer(first) != 0) {
      // An 8-bit introducer on a console that is not UTF-8: its ESC form.
      decoder.pending.replace(0, 1, {static_cast<char>(kEscape), C1Introducer(first)});
      continue;
    }
    // CR LF, as a paste of lines sends it, is one Enter.
    const bool follows_cr = decoder.after_cr;
    decoder.after_cr = false;
    Step step = Step::kProgress;
    if (first == static_cast<unsigned char>(kEscape)) {
      step = TakeEscape(decoder, keys);
    } else if (first >= 0x80) {
      step = TakeUtf8(decoder, keys);
    } else {
      if (first != kLineFeed || !follows_cr) Emit(keys, TypedByte(first));
      decoder.after_cr = first == kCarriageReturn;
      decoder.pending.erase(0, 1);
    }
    if (step == Step::kNeedMore) {
      decoder.after_cr = follows_cr;
      break;
    }
  }
  mark_pasted();
}

bool ConsoleKeyDecoderWaitsForEscape(const ConsoleKeyDecoder& decoder) {
  // A string waits for its end, however long the gap.
  if (decoder.in_string) return false;
  if (decoder.pending.empty()) return false;
  // Outside UTF-8 an unfinished character may be a Latin-1 one.
  return decoder.pending[0] == kEscape || !decoder.utf8;
}

namespace {

void TimeoutKeys(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys) {
  const std::string& pending = decoder.pending;
  if (pending[0] != kEscape) {
    for (char c : pending) Emit(keys, TypedCharacter(static_cast<unsigned char>(c)));
    decoder.pending.clear();
    return;
  }
  if (pending.size() == 2 && IsStringIntroducer(pending[1])) {
    // A reply may go on after a gap; Alt with the letter would come alone.
    decoder.in_string = true;
    decoder.string_held = true;
    return;
  }
  if (pending == "\x1b") {
    Emit(keys, OneByte(kEscape));
  } else if (pending == "\x1b\x1b") {
    Emit(keys, OneByte(kEscape));
    Emit(keys, OneByte(kEscape));
  } else if (pending.size() == 2 && pending[1] != '[' && static_cast<unsigned char>(pending[1]) >= 0x20 &&
             static_cast<unsigned char>(pending[1]) < 0x7F) {
    // ESC O, or another letter, alone: Alt with that key.
    Emit(keys, ConsoleMapAltChar(static_cast<char32_t>(pending[1])));
  } else if (pending.find('[') != std::string::npos) {
    decoder.swallow_tail = true;
    decoder.tail_after_csi = pending == "\x1b[";
  }
  decoder.pending.clear();
}

}  // namespace

void ConsoleKeyDecoderTimeout(ConsoleKeyDecoder& decoder, std::vector<ConsoleKeyBytes>& keys) {
  if (!ConsoleKeyDecoderWaitsForEscape(decoder)) return;
  const std::size_t first = keys.size();
  TimeoutKeys(decoder, keys);
  for (std::size_t i = first; i < keys.size(); ++i) keys[i].pasted = decoder.in_paste;
}
