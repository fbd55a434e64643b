#include "terminal/input.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/dos/ascii.h"
#include "platform/process/clock.h"
#include "platform/console/colours.h"
#include "platform/dos/cp437.h"
#include "platform/events/event_wait.h"
#include "platform/dos/pstr.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"
#include "session/watchdog_state.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/status_line.h"
#include "terminal/supervision.h"

namespace {

constexpr int kMsPerHundredth = 10;
constexpr int kMsPerSecond = 1000;

// A caller's key as line input sees it.
struct CallerKey {
  enum class Kind {
    kByte,    // a code page 437 byte
    kSilent,  // an escape sequence, or a character without a code page 437 form
    kAccent,  // a combining accent
  };
  Kind kind = Kind::kByte;
  std::uint8_t byte = 0;
  char32_t accent = 0;
};

CallerKey ByteKey(std::uint8_t c) { return CallerKey{CallerKey::Kind::kByte, c, 0}; }
CallerKey SilentKey() { return CallerKey{CallerKey::Kind::kSilent, 0, 0}; }

enum class LineKey { kIgnored, kErase, kEnd, kTyped };

LineKey ClassifyLineKey(std::uint8_t c) {
  if (c == kBackspace || c == kCtrlP || c == kDelete) return LineKey::kErase;
  if (c == kCarriageReturn) return LineKey::kEnd;
  // No control character is text: a bell, a form feed or a cursor key's
  // code in an answer would act on the screens and in the netmail.
  if (c >= 0x20 && c <= 0x7E) return LineKey::kTyped;
  // A donor's own letters (Daniël, Liège, Groß), as typed on a code page 437
  // line or translated from a UTF-8 one; graphics above 7Fh are not text.
  if (Cp437IsLetter(c)) return LineKey::kTyped;
  return LineKey::kIgnored;
}

bool DigitModeKey(std::uint8_t c) {
  return c == kBackspace || c == kCarriageReturn || c == kCtrlP || c == kDelete || (c >= '0' && c <= '9');
}

void HandleSysopKey(std::uint8_t scan_code) {
  if (scan_code >= kScanF1 && scan_code <= kScanF10) {
    SelectStatusPage(static_cast<std::uint8_t>(scan_code - kScanF1 + 1));
  } else if (scan_code == kScanAltD) {
    // Without a line the console is the only screen the text reaches.
    Snoop = CallerInfo.LocalMode || PortSilent() ? true : !Snoop;
    UpdateStatusLine();
  }
}

void IdleStep() {
  // The idle hook is the key wait's way to give time away; unset means the
  // terminal's own idle step, a release of the time slice.
  if (CallerInfo.IdleHook) {
    CallerInfo.IdleHook();
  } else {
    ReleaseTimeSlice();
  }
}

// The caller's line, read a key at a time.
struct RemoteKeys {
  // The caller's last key was a carriage return: a line feed right behind
  // it is the rest of that Enter, from a terminal that ends lines with CR LF.
  bool cr_seen = false;
  // Bytes read ahead and not yet keys: the bytes of a broken-off UTF-8
  // character, which count one by one as they are (`plain`), and the byte
  // that broke a sequence off, which starts afresh.
  struct Held {
    std::uint8_t byte;
    bool plain;
  };
  std::deque<Held> held;
  int timeout_ms = kKeySequenceTimeoutMs;
};

RemoteKeys remote_keys;

bool RemoteKeyWaiting() { return !CallerInfo.LocalMode && (!remote_keys.held.empty() || RemoteCharReady()); }

bool KeyWaiting() { return LocalKeyPressed() || RemoteKeyWaiting(); }

// Waits, for no longer than the key sequence time-out, for the caller's
// next byte; the watchdogs run meanwhile. True when one is there.
bool RemoteByteFollows() {
  if (!remote_keys.held.empty()) return true;
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(remote_keys.timeout_ms);
  for (;;) {
    RunSupervision();
    if (CallerInfo.LocalMode || PortSilent()) return false;
    if (RemoteCharReady()) return true;
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return false;
    WaitForEvents(static_cast<int>(std::min<std::uint64_t>(deadline - now, kMsPerSecond)));
    RunBreakCheck();
  }
}

// The caller's next byte and whether it counts as it is (a held byte of a
// broken-off character), without decoding.
RemoteKeys::Held NextRemoteByte() {
  if (!remote_keys.held.empty()) {
    RemoteKeys::Held next = remote_keys.held.front();
    remote_keys.held.pop_front();
    return next;
  }
  return RemoteKeys::Held{ReadRemoteChar(), false};
}

// A byte that broke a sequence off is read again as the start of a key.
void HoldAfresh(std::uint8_t c) { remote_keys.held.push_front(RemoteKeys::Held{c, false}); }

constexpr std::uint8_t kCsiIntroducer = '[';
constexpr std::uint8_t kSs3Introducer = 'O';
constexpr bool IsFinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
constexpr bool IsParameterByte(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
// Parameters no key sends this many of; past them the sequence is cut off.
constexpr int kLongestSequence = 32;

// After ESC: a whole CSI or SS3 sequence of the caller's terminal (its
// parameters and intermediates, then the final byte) is one silent key;
// an ESC with nothing after it in time, or with another byte, is ESC. A
// control or another ESC inside a sequence ends it and counts afresh.
CallerKey AfterEscape() {
  if (!RemoteByteFollows()) return ByteKey(kEscape);
  const RemoteKeys::Held second = NextRemoteByte();
  if (second.byte != kCsiIntroducer && second.byte != kSs3Introducer) {
    if (second.plain) {
      remote_keys.held.push_front(second);
    } else {
      HoldAfresh(second.byte);
    }
    return ByteKey(kEscape);
  }
  const bool csi = second.byte == kCsiIntroducer;
  for (int count = 0; count < kLongestSequence; ++count) {
    if (!RemoteByteFollows()) break;
    const std::uint8_t c = NextRemoteByte().byte;
    // The Linux console's F1-F5: ESC [ [ and a letter.
    if (csi && count == 0 && c == kCsiIntroducer) {
      if (RemoteByteFollows()) {
        const std::uint8_t letter = NextRemoteByte().byte;
        if (!IsFinalByte(letter)) HoldAfresh(letter);
      }
      break;
    }
    if (IsFinalByte(c)) break;
    if (!IsParameterByte(c) || (!csi && c < '0')) {
      HoldAfresh(c);
      break;
    }
  }
  return SilentKey();
}

constexpr char32_t kFirstCombiningAccent = 0x0300;
constexpr char32_t kLastCombiningAccent = 0x036F;

// A whole character beyond ASCII: its code page 437 form, or silent when it
// has none (or only a control code's glyph); a combining accent for the
// letter before it.
CallerKey CharacterKey(char32_t code_point) {
  if (code_point >= kFirstCombiningAccent && code_point <= kLastCombiningAccent) {
    return CallerKey{CallerKey::Kind::kAccent, 0, code_point};
  }
  const std::optional<std::uint8_t> form = UnicodeToCp437(code_point);
  if (!form || *form < 0x20 || *form == kDelete) return SilentKey();
  return ByteKey(*form);
}

constexpr std::uint8_t kFirstUtf8Lead = 0xC2;
constexpr std::uint8_t kLastUtf8Lead = 0xF4;

// After a byte that may begin a UTF-8 character (a box-drawing or Greek
// byte of code page 437, or ß): the whole, valid character when its other
// bytes follow in time; otherwise the bytes count one by one as they are,
// and the byte that broke the character off starts afresh.
CallerKey Utf8Character(std::uint8_t lead) {
  std::string bytes(1, static_cast<char>(lead));
  for (;;) {
    if (!RemoteByteFollows()) break;
    const RemoteKeys::Held next = NextRemoteByte();
    if (next.plain) {
      remote_keys.held.push_front(next);
      break;
    }
    bytes.push_back(static_cast<char>(next.byte));
    const Utf8Step step = DecodeUtf8(bytes);
    if (step.kind == Utf8Step::Kind::kCharacter) return CharacterKey(step.code_point);
    if (step.kind == Utf8Step::Kind::kIncomplete) continue;
    if (step.kind == Utf8Step::Kind::kMalformed) {
      bytes.pop_back();
      HoldAfresh(next.byte);
    }
    break;
  }
  for (std::size_t i = bytes.size(); i-- > 1;) {
    remote_keys.held.push_front(RemoteKeys::Held{static_cast<std::uint8_t>(bytes[i]), true});
  }
  return ByteKey(lead);
}

// The caller's next key, once a byte of it is there.
CallerKey ReadRemoteKey() {
  const RemoteKeys::Held first = NextRemoteByte();
  CallerKey key = ByteKey(first.byte);
  if (!first.plain && first.byte == kEscape) {
    key = AfterEscape();
  } else if (!first.plain && first.byte >= kFirstUtf8Lead && first.byte <= kLastUtf8Lead) {
    key = Utf8Character(first.byte);
  }
  return key;
}

// The next key from the local keyboard or the caller, the sysop's keys
// handled on the way; nullopt for a key that is no key at all (the line
// feed of a CR LF).
std::optional<CallerKey> NextKeyOnce() {
  RunSupervision();
  InactivityCountdown = InactivityLimit;
  do {
    InactivityArmed = true;
    RunSupervision();
    InactivityArmed = false;
    if (!remote_keys.held.empty() && !CallerInfo.LocalMode) break;
    IdleStep();
  } while (!KeyWaiting());

  if (LocalKeyPressed()) {
    remote_keys.cr_seen = false;
    std::uint8_t c = ReadLocalKey();
    if (c != 0) return ByteKey(c);
    HandleSysopKey(ReadLocalKey());
    return std::nullopt;
  }
  RunSupervision();
  CallerKey key = ReadRemoteKey();
  const bool follows_cr = remote_keys.cr_seen;
  remote_keys.cr_seen = key.kind == CallerKey::Kind::kByte && key.byte == kCarriageReturn;
  if (key.kind == CallerKey::Kind::kByte && key.byte == kLineFeed) {
    // The rest of a CR LF; on its own, the Enter of a terminal that sends
    // a line feed for it.
    if (follows_cr) return std::nullopt;
    key.byte = kCarriageReturn;
  }
  return key;
}

CallerKey NextKey() {
  for (;;) {
    if (std::optional<CallerKey> key = NextKeyOnce()) return *key;
  }
}

void WriteInCurrentColour(std::uint8_t c) {
  DoorWrite(CurrentColour.background, CurrentColour.foreground, CurrentColour.blink,
            std::string(1, static_cast<char>(c)));
}

// The letters with an accent that code page 437 has, as the plain letter
// and the combining accent that make them.
struct AccentedLetter {
  char base;
  char32_t accent;
  char32_t letter;
};
constexpr char32_t kGrave = 0x0300;
constexpr char32_t kAcute = 0x0301;
constexpr char32_t kCircumflex = 0x0302;
constexpr char32_t kTilde = 0x0303;
constexpr char32_t kDiaeresis = 0x0308;
constexpr char32_t kRing = 0x030A;
constexpr char32_t kCedilla = 0x0327;
constexpr AccentedLetter kAccentedLetters[] = {
    {'A', kDiaeresis, U'Ä'}, {'A', kRing, U'Å'},      {'C', kCedilla, U'Ç'},    {'E', kAcute, U'É'},
    {'N', kTilde, U'Ñ'},     {'O', kDiaeresis, U'Ö'}, {'U', kDiaeresis, U'Ü'},  {'a', kGrave, U'à'},
    {'a', kAcute, U'á'},     {'a', kCircumflex, U'â'}, {'a', kDiaeresis, U'ä'}, {'a', kRing, U'å'},
    {'c', kCedilla, U'ç'},   {'e', kGrave, U'è'},     {'e', kAcute, U'é'},      {'e', kCircumflex, U'ê'},
    {'e', kDiaeresis, U'ë'}, {'i', kGrave, U'ì'},     {'i', kAcute, U'í'},      {'i', kCircumflex, U'î'},
    {'i', kDiaeresis, U'ï'}, {'n', kTilde, U'ñ'},     {'o', kGrave, U'ò'},      {'o', kAcute, U'ó'},
    {'o', kCircumflex, U'ô'}, {'o', kDiaeresis, U'ö'}, {'u', kGrave, U'ù'},     {'u', kAcute, U'ú'},
    {'u', kCircumflex, U'û'}, {'u', kDiaeresis, U'ü'}, {'y', kDiaeresis, U'ÿ'},
};

// The code page 437 letter a combining accent makes of a letter, if any.
std::optional<std::uint8_t> WithAccent(std::uint8_t base, char32_t accent) {
  for (const AccentedLetter& entry : kAccentedLetters) {
    if (static_cast<std::uint8_t>(entry.base) == base && entry.accent == accent) return UnicodeToCp437(entry.letter);
  }
  return std::nullopt;
}

// Where the answer stands on an ANSI caller's screen, when line input was
// told: row and column of its first character.
struct FieldPlace {
  int row = 0;
  int column = 0;
};

// Erases the answer's last character, at `index`. Where it stands in the
// last column the cursor is put back on it: after writing there a terminal
// waits to wrap (or has wrapped), and a backspace would miss it.
void EraseAnswerCharacter(const std::optional<FieldPlace>& place, std::size_t index) {
  if (place && CallerInfo.AnsiGraphics) {
    const std::size_t offset = static_cast<std::size_t>(place->column - 1) + index;
    const int column = static_cast<int>(offset % kScreenColumns) + 1;
    const int row = place->row + static_cast<int>(offset / kScreenColumns);
    if (column == kScreenColumns && row < kScreenRows) {
      const std::string back = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
      if (!CallerInfo.LocalMode && !PortSilent()) {
        RunSupervision();
        SendRemoteChars(back + " " + back);
      }
      ScreenGotoXY(column, row);
      ScreenWriteChar(' ');
      ScreenGotoXY(column, row);
      return;
    }
  }
  BackspaceErase(' ');
}

std::string ReadLine(const std::optional<FieldPlace>& place, std::string_view mask, int mode, int max_length) {
  const std::size_t limit = static_cast<std::size_t>(std::clamp(max_length, 0, static_cast<int>(PStr255::kCapacity)));
  std::string line;
  // The last key put a letter at the end of the answer: an accent after it
  // goes on it.
  bool letter_last = false;
  for (;;) {
    const CallerKey key = NextKey();
    const bool after_letter = letter_last;
    letter_last = false;
    if (key.kind == CallerKey::Kind::kSilent) continue;
    if (key.kind == CallerKey::Kind::kAccent) {
      if (!after_letter || mode == kReadDigitsOnly) continue;
      const std::optional<std::uint8_t> accented = WithAccent(static_cast<std::uint8_t>(line.back()), key.accent);
      if (!accented || !Cp437IsLetter(*accented)) continue;
      line.back() = static_cast<char>(*accented);
      if (mask.empty()) {
        EraseAnswerCharacter(place, line.size() - 1);
        WriteInCurrentColour(*accented);
      }
      continue;
    }
    std::uint8_t c = key.byte;
    if (mode == kReadDigitsOnly && !DigitModeKey(c)) c = 0;
    LineKey kind = ClassifyLineKey(c);
    if (kind == LineKey::kEnd) break;
    if (kind == LineKey::kErase) {
      if (!line.empty()) {
        line.pop_back();
        EraseAnswerCharacter(place, line.size());
      }
    } else if (kind == LineKey::kTyped) {
      if (mode == kReadUpperCase) c = static_cast<std::uint8_t>(AsciiUpperChar(static_cast<char>(c)));
      if (line.size() >= limit) {
        if (CallerInfo.LocalMode || PortSilent()) {
          WriteInCurrentColour(kBell);
        } else {
          SendRemoteChar(kBell);
        }
      } else {
        line.push_back(static_cast<char>(c));
        WriteInCurrentColour(mask.empty() ? c : static_cast<std::uint8_t>(mask[0]));
        letter_last = true;
      }
    }
  }
  NewLine();
  if (StatusLineShown) UpdateStatusLine();
  return line;
}

}  // namespace

std::uint8_t DoorGetKey() {
  const CallerKey key = NextKey();
  return key.kind == CallerKey::Kind::kByte ? key.byte : kEscape;
}

std::string DoorReadLine(std::string_view mask, int mode, int max_length) {
  return ReadLine(std::nullopt, mask, mode, max_length);
}

std::string DoorReadLineAt(int row, int column, std::string_view mask, int mode, int max_length) {
  DoorGotoXY(row, column);
  std::optional<FieldPlace> place;
  if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) place = FieldPlace{row, column};
  return ReadLine(place, mask, mode, max_length);
}

void BackspaceErase(std::uint8_t c) {
  if (!CallerInfo.LocalMode && !PortSilent()) {
    RunSupervision();
    const char erase[] = {static_cast<char>(kBackspace), static_cast<char>(c), static_cast<char>(kBackspace)};
    SendRemoteChars(std::string_view(erase, sizeof erase));
  }
  ScreenWriteChar(kBackspace);
  ScreenWriteChar(c);
  ScreenWriteChar(kBackspace);
}

void PausePrompt(std::string_view text, std::uint8_t colour) {
  DoorWrite(kBlack, colour, 0, text);
  DoorGetKey();
  std::size_t count = std::min(text.size(), PStr255::kCapacity);
  for (std::size_t i = 0; i < count; ++i) BackspaceErase(' ');
}

void ReleaseTimeSlice() {
  // Blocks until input, hang-up or a signal, or until the next whole second,
  // so the supervision step still runs once a second while idle.
  DosDateTime now = DosNow();
  int to_next_second_ms = kMsPerSecond - now.hundredths * kMsPerHundredth;
  WaitForEvents(std::max(to_next_second_ms, 1));
  RunBreakCheck();
}

void ResetInputState() { remote_keys = RemoteKeys{}; }

void SetKeySequenceTimeoutMs(int timeout_ms) { remote_keys.timeout_ms = std::max(timeout_ms, 0); }
