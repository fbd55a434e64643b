#include "terminal/show_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "localscreen/ansi_interpret.h"
#include "platform/dos/ascii.h"
#include "platform/console/colours.h"
#include "platform/dos/dos_files.h"
#include "platform/events/event_wait.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "platform/dos/text_runs.h"
#include "session/caller_info.h"
#include "session/exitinfo_record.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/supervision.h"

namespace {

constexpr std::uint8_t kMaxColour = kWhite;
constexpr std::uint8_t kMaxPauseMode = 2;
constexpr char kAnsiExtension[] = ".ANS";
constexpr char kAsciiExtension[] = ".ASC";
constexpr std::uint16_t kCodeWait_ms = 1000;
constexpr char kNotAvailable[] = "N/A";
constexpr char kLineEnd[] = "\r\n";
constexpr char kPausedPrompt[] = "---PAUSED---";
constexpr char kMorePrompt[] = "More? (Y,n) ";
constexpr int kMorePromptLength = 12;
constexpr std::size_t kPieceCapacity = 80;

// Control characters a screen file may carry.
constexpr std::uint8_t kWaitEnter = 0x01;
constexpr std::uint8_t kIgnoredB = 0x02;
constexpr std::uint8_t kIgnoredC = 0x03;
constexpr std::uint8_t kPagingOn = 0x04;
constexpr std::uint8_t kPagingOff = 0x05;
constexpr std::uint8_t kFieldCode = 0x06;
constexpr std::uint8_t kPauseSecond = 0x17;
// ^K, kInlineColourCode, starts the colour, prompt and field K codes.

// Bits of the EXITINFO.BBS attribute bytes the field codes show.
constexpr std::uint8_t kAttrBit0 = 0x01;
constexpr std::uint8_t kAttrBit1 = 0x02;
constexpr std::uint8_t kAttrBit2 = 0x04;
constexpr std::uint8_t kAttrBit6 = 0x40;
constexpr std::uint8_t kAttrBit7 = 0x80;

enum class PageAnswer { kGoOn, kStop };

bool send_runs = true;

const ExitInfoRecord& Info() { return CallerInfo.ExitInfo; }

// ProperCase of a text that seldom changes (a name, a place), made again
// only when it does: a screen may show it hundreds of times.
class ProperCased {
 public:
  const std::string& Of(std::string_view text) {
    if (!made_ || source_ != text) {
      source_.assign(text);
      proper_ = ProperCase(text);
      made_ = true;
    }
    return proper_;
  }

 private:
  std::string source_;
  std::string proper_;
  bool made_ = false;
};

ProperCased user_name_text, location_text, first_name_text;

std::string YesNo(bool set) { return set ? "YES" : "NO"; }
std::string WordText(std::size_t offset) { return IntText(Info().Word(offset)); }
std::string SignedWordText(std::size_t offset) {
  return IntText(static_cast<std::int16_t>(Info().Word(offset)));
}
std::string LongText(std::size_t offset) { return IntText(Info().Long(offset)); }
std::uint8_t InfoByte(std::size_t offset) { return Info().bytes[offset]; }

std::string DateFormatText() {
  switch (InfoByte(exitinfo::kDateFormat)) {
    case 0: return "DD-MM-YY ";
    case 1: return "MM-DD-YY ";
    case 2: return "YY-MM-DD ";
    case 3: return "DD-Mmm-YY";
    default: return "";
  }
}

void KeepAbove() {
  if (StatusLineShown && ScreenWhereY() > kLastTextRow) KeepAboveStatusLine();
}

// One piece is shown on its own, as a unit (its caller's bytes are gathered
// for the line); a piece holds 80 characters. The line end goes with the
// last piece of a line. This is the general way, which the quicker ones
// below give the same bytes and cells as.
void SendPiece(std::string_view text, bool line_end) {
  if (!line_end) {
    GatherText(text.substr(0, kPieceCapacity));
    KeepAbove();
    return;
  }
  static std::string piece;  // kept to reuse its room; nothing sends from two places at once
  piece.assign(text);
  if (line_end) piece += kLineEnd;
  GatherText(std::string_view(piece).substr(0, kPieceCapacity));
  KeepAbove();
}

// The caller's bytes of a line's pieces, gathered as GatherText gathers
// them and at the same moments (sent once 4 KB are waiting). Texts that
// follow each other in the line make one stretch of it, copied once. While
// a stretch waits nothing else may gather or send: flush it first.
class CallerBytes {
 public:
  // `text` lies in the line or in a constant: it stays until the line's end.
  void Add(std::string_view text) {
    if (text.empty()) return;
    if (text.data() != end_) {
      Flush();
      begin_ = text.data();
      gathered_ = GatheredTextSize();
    }
    end_ = text.data() + text.size();
    if (gathered_ + static_cast<std::size_t>(end_ - begin_) >= kGatherBytes) Flush();
  }
  // A text that does not last (a field code's).
  void AddCopy(std::string_view text) {
    Flush();
    if (!text.empty()) GatherCallerText(text);
  }
  void Flush() {
    if (begin_ != end_) GatherCallerText(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)));
    begin_ = end_ = nullptr;
  }

 private:
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::size_t gathered_ = 0;  // gathered before the stretch began
};

// A piece of text the way SendPiece shows it: on the local screen, then to
// the caller, then the cursor kept above the status line. `lasting` says
// the text stays until the line's end, `stored_as_is` that it is known to
// hold only characters the local screen stores as they are.
void ShowTextPiece(CallerBytes& caller, std::string_view text, bool line_end, bool lasting,
                   bool stored_as_is = false) {
  // Cut to a piece, or a sequence that the line end may finish: as a whole.
  if (text.size() + (line_end ? 2 : 0) > kPieceCapacity ||
      (line_end && text.find(static_cast<char>(kEscape)) != std::string_view::npos)) {
    caller.Flush();
    SendPiece(text, line_end);
    return;
  }
  if (Snoop) {
    if (stored_as_is || RunLength(text, kStoredAsIs) == text.size()) {
      ScreenWriteRun(text);
    } else {
      ShowLocalText(text);
    }
    if (line_end) {
      ScreenWriteChar(kCarriageReturn);
      ScreenWriteChar(kLineFeed);
    }
  }
  if (lasting) {
    caller.Add(text);
  } else {
    caller.AddCopy(text);
  }
  if (line_end) caller.Add(kLineEnd);
  KeepAbove();
}

// An escape sequence of a line: to the local interpreter when it has its
// final letter (a sequence the line end cut off is dropped), then to the
// caller.
void ShowEscapePiece(CallerBytes& caller, std::string_view sequence) {
  if (Snoop && IsAnsiFinalLetter(sequence.back())) AnsiInterpret(sequence.substr(1));
  caller.Add(sequence);
}

// The text of a field code, made for this one piece.
void SendField(CallerBytes& caller, const std::string& text, bool line_end) {
  if (send_runs) {
    ShowTextPiece(caller, text, line_end, false);
  } else {
    SendPiece(text, line_end);
  }
}

// Characters that are text and nothing else: not a code of the file, not
// the start of an escape sequence.
constexpr std::array<bool, 256> kPlainCharacters = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (std::uint8_t c : {kWaitEnter, kIgnoredB, kIgnoredC, kPagingOn, kPagingOff, kFieldCode, kInlineColourCode,
                         kFormFeed, kPauseSecond, kEscape}) {
    table[c] = false;
  }
  return table;
}();

bool PlainCharacter(std::uint8_t c) { return kPlainCharacters[c]; }

// How many characters from the front of `run` (plain characters only;
// `controls` when a bell, backspace or carriage return is among them) may
// go as one piece: the local screen and the caller get exactly what they
// get from one piece per character, because the piece ends wherever the
// local cursor wraps to the next row (after such a character the status
// line may have to scroll the text area), and a piece with the line end
// fits in a piece.
std::size_t PlainPieceLength(std::string_view run, bool controls) {
  constexpr std::size_t kLongestRun = kPieceCapacity - 2;
  int column = ScreenWhereX();
  // Without a bell, backspace or carriage return the cursor only moves on:
  // the piece ends where it wraps.
  const std::size_t room = std::min({run.size(), kLongestRun, static_cast<std::size_t>(kScreenColumns - column + 1)});
  if (!controls) return room;
  std::size_t end = 0;
  while (end < run.size() && end < kLongestRun) {
    const auto c = static_cast<std::uint8_t>(run[end]);
    ++end;
    if (c == kBell) continue;
    if (c == kBackspace) {
      column = std::max(column - 1, 1);
    } else if (c == kCarriageReturn) {
      column = 1;
    } else if (++column > kScreenColumns) {
      break;
    }
  }
  return end;
}

// Pieces whose caller's bytes are gathered and go out a line at a time (a
// few kilobytes at most); everything else a line asks for goes out after
// the text before it. The local screen takes every piece as it comes.
bool GatheredPiece(ScreenPiece::Kind kind) {
  switch (kind) {
    case ScreenPiece::Kind::kPlain:
    case ScreenPiece::Kind::kText:
    case ScreenPiece::Kind::kFieldF:
    case ScreenPiece::Kind::kFieldK:
    case ScreenPiece::Kind::kEscapeSequence: return true;
    default: return false;
  }
}

// Characters that move the cursor on, or not at all: none of a bell,
// backspace or carriage return.
constexpr std::array<bool, 256> kOnwardCharacters = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (std::uint8_t c : {kBell, kBackspace, kCarriageReturn}) table[c] = false;
  return table;
}();

// Plain characters that move the cursor on.
constexpr std::array<bool, 256> kOnwardPlainCharacters = [] {
  std::array<bool, 256> table = kPlainCharacters;
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = table[c] && kOnwardCharacters[c];
  return table;
}();

// Plain characters go out a run at a time, cut where the cursor wraps, or
// one at a time when runs are off.
void SendPlain(CallerBytes& caller, const ScreenPiece& plain) {
  std::string_view rest = plain.text;
  if (!send_runs) {
    for (; !rest.empty(); rest.remove_prefix(1)) SendPiece(rest.substr(0, 1), plain.line_end && rest.size() == 1);
    return;
  }
  const bool controls = plain.controls;
  while (!rest.empty()) {
    const std::size_t length = PlainPieceLength(rest, controls);
    const std::string_view part = rest.substr(0, length);
    rest.remove_prefix(length);
    const bool line_end = plain.line_end && rest.empty();
    if (Snoop) {
      if (controls) {
        ShowLocalText(part);
      } else {
        ScreenWriteRun(part);
      }
      if (line_end) {
        ScreenWriteChar(kCarriageReturn);
        ScreenWriteChar(kLineFeed);
      }
    }
    caller.Add(part);
    if (line_end) caller.Add(kLineEnd);
    KeepAbove();
  }
}

// A line's pieces from its first field code on, while the local screen is
// kept: plain characters without a bell, backspace or carriage return,
// field texts that fit a piece and hold only characters stored as they
// are, and escape sequences. Each piece does what SendPlain,
// ShowTextPiece and ShowEscapePiece do, with two savings: its caller's
// bytes go straight into the gathered text (a field text is not copied
// twice), and the texts that follow each other there go on the local
// screen in one write, from the gathered text, until something else must
// see the screen (a sequence, a line end, a send, the cursor below the
// status line's top). The cursor is followed meanwhile to know where a
// piece wraps and whether the status line must make room, so the cells,
// the cursor and every send are those of the pieces one at a time. Any
// other piece, or a send, ends the gathering: the line goes on the
// general way until its next field code.
class LineWriter {
 public:
  explicit LineWriter(CallerBytes& caller) : caller_(caller), gathered_(GatheredText()) {}

  bool Gathering() const { return gathering_; }

  // Whether Field takes `text`: it fits a piece with the line end and
  // holds only characters the local screen stores as they are.
  static bool Takes(std::string_view text, bool line_end, bool stored_as_is) {
    return stored_as_is && text.size() + (line_end ? 2 : 0) <= kPieceCapacity;
  }
  // Starts the gathering, or goes on with it.
  [[gnu::always_inline]] void Field(std::string_view text, bool line_end) {
    if (!gathering_) {
      caller_.Flush();
      gathering_ = true;
    }
    if (!cursor_known_) ReadCursor();
    Piece(text, line_end);
  }
  // Field with the plain run after it, as one piece when the two pieces
  // would do just that: the run fits the row after the text, nothing goes
  // to the port between them and the cursor is above the status line. Else
  // only the text's piece, and false.
  [[gnu::always_inline]] bool FieldAndRun(std::string_view text, std::string_view run, bool line_end) {
    if (!gathering_) {
      caller_.Flush();
      gathering_ = true;
    }
    if (!cursor_known_) ReadCursor();
    const std::size_t size = text.size() + run.size();
    if (static_cast<std::size_t>(column_ - 1) + size > kScreenColumns || run.size() > kPieceCapacity - 2 ||
        gathered_.Size() + text.size() >= kGatherBytes || (StatusLineShown && row_ > kLastTextRow)) {
      Piece(text, false);
      return false;
    }
    gathered_.AppendPiece(text);
    gathered_.AppendPiece(run);
    Moved(size, line_end);
    return true;
  }

  // FieldAndRun in the common case, where it makes no call: the line
  // gathers with the cursor followed, the text (of characters stored as
  // they are) and the run reach the row's end at most, nothing is to be
  // sent and the cursor stays above the status line. Otherwise false, with
  // nothing done.
  [[gnu::always_inline]] bool QuickFieldAndRun(std::string_view text, std::string_view run) {
    const std::size_t size = text.size() + run.size();
    std::size_t at = static_cast<std::size_t>(column_ - 1) + size;
    if (!gathering_ || !cursor_known_ || at > kScreenColumns || run.size() > kPieceCapacity - 2 ||
        gathered_.Size() + size >= kGatherBytes) {
      return false;
    }
    int row = row_;
    if (at == kScreenColumns) {
      at = 0;
      if (row < kScreenRows) ++row;
    }
    if (StatusLineShown && row > kLastTextRow) return false;
    gathered_.AppendPiece(text);
    gathered_.AppendPiece(run);
    column_ = static_cast<int>(at) + 1;
    row_ = row;
    return true;
  }

  // While gathering.
  [[gnu::noinline]] void Plain(std::string_view run, bool line_end) { PlainHere(run, line_end); }
  [[gnu::always_inline]] void PlainHere(std::string_view run, bool line_end) {
    while (!run.empty()) {
      if (!cursor_known_) ReadCursor();
      // Cut where the cursor wraps, as SendPlain cuts.
      const std::size_t length =
          std::min(std::min(run.size(), kPieceCapacity - 2), static_cast<std::size_t>(kScreenColumns - column_ + 1));
      Piece(run.substr(0, length), line_end && length == run.size());
      run.remove_prefix(length);
      if (!gathering_ && !run.empty()) {
        SendRest(run, line_end);
        return;
      }
    }
  }

  // While gathering.
  [[gnu::noinline]] void Escape(std::string_view sequence) {
    ShowLocal();
    if (IsAnsiFinalLetter(sequence.back())) AnsiInterpret(sequence.substr(1));
    gathered_.Append(sequence);
    ReadCursor();  // where the sequence left it
    if (gathered_.Size() >= kGatherBytes) Send();
  }

  // A colour code's sequence, gathered like an escape sequence: starts the
  // gathering, or goes on with it. The colour does not move the cursor.
  [[gnu::always_inline]] void Colour(std::string_view sequence, const AnsiRendition& rendition) {
    if (!gathering_) {
      caller_.Flush();
      gathering_ = true;
    }
    ShowLocal();
    AnsiApplyRendition(rendition);
    gathered_.Append(sequence);
    if (cursor_known_) {
      local_from_ = gathered_.Size();  // the sequence is not the local screen's text
    } else {
      ReadCursor();
    }
    if (gathered_.Size() >= kGatherBytes) Send();
  }

  // The cursor kept above the status line, after a piece; while gathering.
  void KeepAbove() {
    if (StatusLineShown && (!cursor_known_ || row_ > kLastTextRow)) KeepAboveNow();
  }

  // Everything so far on the local screen, and the gathering ended.
  void Flush() {
    ShowLocal();
    cursor_known_ = false;
    gathering_ = false;
  }

 private:
  // The rest of a run after a send, the general way.
  [[gnu::noinline]] void SendRest(std::string_view run, bool line_end) {
    SendPlain(caller_, {.kind = ScreenPiece::Kind::kPlain, .text = run, .line_end = line_end});
  }

  [[gnu::noinline]] void KeepAboveNow() {
    ShowLocal();
    cursor_known_ = false;
    ::KeepAbove();
  }

  // Starts following the cursor, with nothing waiting for the local screen.
  void ReadCursor() {
    column_ = ScreenWhereX();
    row_ = ScreenWhereY();
    local_from_ = gathered_.Size();
    cursor_known_ = true;
  }

  // One piece: its text on the local screen (later), the line end, the
  // caller's bytes, the cursor kept above the status line.
  [[gnu::always_inline]] void Piece(std::string_view text, bool line_end) {
    gathered_.AppendPiece(text);
    Moved(text.size(), line_end);
  }
  // What follows a piece of `size` characters just gathered.
  [[gnu::always_inline]] void Moved(std::size_t size, bool line_end) {
    // Where the local screen's cursor is once the text is written: it
    // wraps at the row's end and stays on the last row, which scrolls. A
    // piece holds at most a row, so it wraps once at most.
    static_assert(kPieceCapacity <= kScreenColumns);
    std::size_t at = static_cast<std::size_t>(column_ - 1) + size;
    if (at >= kScreenColumns) {
      at -= kScreenColumns;
      if (row_ < kScreenRows) ++row_;
    }
    column_ = static_cast<int>(at) + 1;
    if (line_end) {
      ShowLocal();
      cursor_known_ = false;
      ScreenWriteChar(kCarriageReturn);
      ScreenWriteChar(kLineFeed);
    }
    if (gathered_.Size() >= kGatherBytes) Send();
    if (line_end) {
      gathered_.Append(kLineEnd);
      if (gathered_.Size() >= kGatherBytes) Send();
    }
    if (!gathering_) {
      ::KeepAbove();
    } else if (StatusLineShown && (!cursor_known_ || row_ > kLastTextRow)) {
      KeepAboveNow();
    }
  }

  void ShowLocal() {
    if (!cursor_known_) return;  // nothing waits
    if (gathered_.Size() > local_from_) ScreenWriteRun(gathered_.View().substr(local_from_));
    local_from_ = gathered_.Size();
  }

  // The gathered text to the port; the supervision step may change what
  // the line shows, so the gathering ends.
  void Send() {
    Flush();
    SendGatheredText();
  }

  CallerBytes& caller_;
  GatheredBytes& gathered_;
  // While gathering, the caller's bytes go to the gathered text and
  // nothing else gathers or sends.
  bool gathering_ = false;
  // While the cursor is followed, the gathered bytes from local_from_ on
  // wait for the local screen.
  bool cursor_known_ = false;
  std::size_t local_from_ = 0;
  int column_ = 1;  // where the local cursor is once those bytes are written
  int row_ = 1;
};

// Finds the pieces of one line and hands each to `take` as it is found.
// Position i walks the line as the codes read it: a code reads its letter
// or digits and leaves i on the last character it read, and what is at i
// then is looked at again, so a code may end in another code.
template <class Take>
class LineDecoder {
 public:
  LineDecoder(std::string_view line, Take& take) : line_(line), take_(take) {}

  void Decode() {
    if (line_.empty()) {
      Text({}, true);
      return;
    }
    for (i_ = 0; i_ < line_.size(); ++i_) {
      if (PlainCharacter(At(i_))) {
        bool controls = false;
        const std::size_t end = i_ + RunLength(line_.substr(i_), kPlainCharacters, [&controls](char c) {
                                  controls = controls || !kOnwardCharacters[static_cast<std::uint8_t>(c)];
                                });
        take_({.kind = ScreenPiece::Kind::kPlain, .text = line_.substr(i_, end - i_),
               .line_end = end == line_.size(), .controls = controls});
        i_ = end - 1;
        continue;
      }
      Code();
    }
  }

 private:
  using Kind = ScreenPiece::Kind;

  std::uint8_t At(std::size_t position) const {
    return position < line_.size() ? static_cast<std::uint8_t>(line_[position]) : 0;
  }
  bool Here(std::uint8_t c) const { return i_ < line_.size() && At(i_) == c; }
  void Action(Kind kind) { take_({.kind = kind}); }
  void Text(std::string_view text, bool line_end) {
    take_({.kind = Kind::kText, .text = text, .line_end = line_end});
  }

  // A character that is not plain, and whatever its code reads.
  void Code() {
    const std::uint8_t c = At(i_);
    if (c == kEscape && At(i_ + 1) == '[') {
      EscapeSequence();
      return;
    }
    // The common field code: its letter is plain, so no code follows in it.
    if ((c == kFieldCode || c == kInlineColourCode) && i_ + 1 < line_.size()) {
      const std::uint8_t letter = At(i_ + 1);
      if (PlainCharacter(letter) && (c == kFieldCode || (letter != '[' && letter != ']'))) {
        ++i_;
        const ScreenPiece field{.kind = c == kFieldCode ? Kind::kFieldF : Kind::kFieldK, .letter = letter,
                                .line_end = i_ + 1 >= line_.size()};
        // A taker that shows a field code and the plain run after it in
        // one go gets both (a run of nothing but onward characters).
        if constexpr (requires { take_.FieldAndRun(field, std::string_view(), false); }) {
          if (i_ + 1 < line_.size() && PlainCharacter(At(i_ + 1))) {
            const std::size_t from = i_ + 1;
            const std::size_t end = from + RunLength(line_.substr(from), kOnwardPlainCharacters);
            if ((end == line_.size() || !PlainCharacter(At(end))) &&
                take_.FieldAndRun(field, line_.substr(from, end - from), end == line_.size())) {
              i_ = end - 1;
              return;
            }
          }
        }
        take_(field);
        return;
      }
    }
    // The common colour code: both its digits there, nothing after them
    // read as part of it.
    if (c == kInlineColourCode && At(i_ + 1) == '[' && i_ + 3 < line_.size()) {
      const int background = UpperHexDigitValue(line_[i_ + 2]);
      const int foreground = UpperHexDigitValue(line_[i_ + 3]);
      if (background >= 0 && foreground >= 0) {
        i_ += 3;
        // A taker that shows a colour code, its empty text piece and the
        // plain run after it in one go gets all three (a run of nothing but
        // onward characters).
        if constexpr (requires { take_.ColourAndRun(ScreenPiece{}, std::string_view(), false); }) {
          if (i_ + 1 < line_.size() && PlainCharacter(At(i_ + 1))) {
            const std::size_t from = i_ + 1;
            const std::size_t end = from + RunLength(line_.substr(from), kOnwardPlainCharacters);
            const DoorColour colour = InlineColour(background, foreground, DoorColour{});
            if ((end == line_.size() || !PlainCharacter(At(end))) &&
                take_.ColourAndRun({.kind = Kind::kColour, .background = colour.background,
                                    .foreground = colour.foreground, .blink = colour.blink},
                                   line_.substr(from, end - from), end == line_.size())) {
              i_ = end - 1;
              return;
            }
          }
        }
        Colour(background, foreground);
        take_({.kind = Kind::kText, .line_end = i_ + 1 >= line_.size()});
        return;
      }
    }
    ScreenPiece piece{.kind = Kind::kText, .text = line_.substr(i_, 1)};
    auto empty = [&] { piece = {.kind = Kind::kText}; };
    switch (At(i_)) {
      case kWaitEnter: empty(); Action(Kind::kWaitEnter); break;
      case kIgnoredB:
      case kIgnoredC: empty(); break;
      case kPagingOn: empty(); Action(Kind::kPagingOn); break;
      case kPagingOff: empty(); Action(Kind::kPagingOff); break;
      case kFormFeed: empty(); Action(Kind::kClear); break;
      case kPauseSecond: empty(); Action(Kind::kDelay); break;
      case kFieldCode:
        ++i_;
        if (i_ < line_.size()) {
          piece = {.kind = Kind::kFieldF, .letter = At(i_)};
        } else {
          piece = {.kind = Kind::kText, .text = kNotAvailable};
        }
        break;
      default: break;
    }
    if (Here(kInlineColourCode)) {
      ++i_;
      const std::uint8_t letter = At(i_);
      if (i_ >= line_.size()) {
        piece = {.kind = Kind::kText, .text = kNotAvailable};
      } else if (letter == '[') {
        empty();
        ControlKColour();
      } else if (letter == ']') {
        piece = {.kind = Kind::kText, .text = ControlKPrompt()};
      } else {
        piece = {.kind = Kind::kFieldK, .letter = letter};
      }
    }
    if (Here(kEscape) && At(i_ + 1) == '[') {
      EscapeSequence();
      return;
    }
    // This check is for a ^W that ends another code, but a ^W of its own
    // is seen here a second time, after its own wait, so it pauses two
    // seconds in all: the screens made for the door are timed to that.
    if (Here(kPauseSecond)) {
      empty();
      Action(Kind::kDelay);
    }
    piece.line_end = i_ + 1 >= line_.size();
    take_(piece);
  }

  // An escape sequence from the ESC at i up to its final letter or the
  // line's end, then the empty text piece of the character (after the wait
  // of a ^W the line end cut the sequence at).
  void EscapeSequence() {
    std::size_t end = i_ + 2;
    while (end < line_.size()) {
      // Parameters (digits and ';', none a final letter) eight at a time;
      // any other character is looked at on its own.
      if constexpr (std::endian::native == std::endian::little) {
        if (end + 8 <= line_.size()) {
          constexpr std::uint64_t kEachByte = 0x0101010101010101;
          std::uint64_t eight = 0;
          std::memcpy(&eight, line_.data() + end, 8);
          // The high nibble of each byte outside 0x30 to 0x3F; the first
          // such byte is the lowest one with its top bit set below (a
          // carry only comes from such a byte).
          const std::uint64_t outside = (eight ^ (kEachByte * 0x30)) & (kEachByte * 0xF0);
          if (outside == 0) {
            end += 8;
            continue;
          }
          end += static_cast<std::size_t>(
                     std::countr_zero(((outside + kEachByte * 0x7F) | outside) & (kEachByte * 0x80))) /
                 8;
        }
      }
      if (IsAnsiFinalLetter(line_[end])) break;
      ++end;
    }
    if (end == line_.size()) end = line_.size() - 1;
    take_({.kind = Kind::kEscapeSequence, .text = line_.substr(i_, end - i_ + 1)});
    i_ = end;
    if (Here(kPauseSecond)) Action(Kind::kDelay);
    take_({.kind = Kind::kText, .line_end = i_ + 1 >= line_.size()});
  }

  // The ^K "[" colour code: background and foreground digit after the letter.
  void ControlKColour() {
    const int background = i_ + 1 < line_.size() ? UpperHexDigitValue(line_[i_ + 1]) : -1;
    const int foreground = i_ + 2 < line_.size() ? UpperHexDigitValue(line_[i_ + 2]) : -1;
    i_ = std::min(i_ + 2, line_.size() - 1);
    if (background < 0 || foreground < 0) return;
    Colour(background, foreground);
  }
  void Colour(int background, int foreground) {
    const DoorColour colour = InlineColour(background, foreground, DoorColour{});
    take_({.kind = Kind::kColour, .background = colour.background, .foreground = colour.foreground,
           .blink = colour.blink});
  }

  // The ^K "]" prompt-text code: three digits after the letter.
  std::string_view ControlKPrompt() {
    const std::string_view number = line_.substr(i_ + 1, 3);
    i_ = std::min(i_ + 3, line_.size() - 1);
    if (number == "497") return "***MESSAGE*** from";
    if (number == "496") return "on node";
    if (number == "258") return "Press (RETURN) to continue:";
    return kNotAvailable;
  }

  std::string_view line_;
  Take& take_;
  std::size_t i_ = 0;
};

PageAnswer PageBreak(std::uint8_t colour, std::uint8_t pause_mode, std::uint8_t prompt_colour) {
  if (pause_mode == 1) {
    KeepAbove();
    SetColor(kBlack, prompt_colour, 0);
    PausePrompt(kPausedPrompt, prompt_colour);
    if (colour != 0) SetColor(kBlack, colour, 0);
  } else if (pause_mode == 2) {
    SetColor(kBlack, prompt_colour, 0);
    DoorWrite(kBlack, prompt_colour, 0, kMorePrompt);
    std::uint8_t key = 0;
    do {
      key = static_cast<std::uint8_t>(UpCaseChar(static_cast<char>(DoorGetKey())));
      if (key == kCarriageReturn) key = 'Y';
    } while (key != 'Y' && key != 'N');
    for (int n = 0; n < kMorePromptLength; ++n) BackspaceErase(' ');
    if (colour != 0) SetColor(kBlack, colour, 0);
    if (key == 'N') return PageAnswer::kStop;
  }
  return PageAnswer::kGoOn;
}

// The texts of the field codes of a screen, each made once: the caller's
// record is read at the screen's start and nothing during a screen changes
// what they show but the time left (^K O, made again when it changes) and the
// clock (^K I and J, made again when the second or the day changes).
class FieldTexts {
 public:
  void Forget() {
    known_.fill(false);
    time_known_ = date_known_ = minutes_known_ = false;
  }

  struct Text {
    std::string_view text;
    bool stored_as_is = false;  // only characters the local screen stores as they are
  };

  // The text of ^F `letter`, or of ^K `letter` when `control_k`; it lasts
  // until the next text of the same code.
  Text Of(bool control_k, std::uint8_t letter) {
    if (control_k && (letter == 'I' || letter == 'J')) return {ClockText(letter == 'I'), true};
    if (control_k && letter == 'O') {
      // The minutes left, made again only when they change.
      if (!minutes_known_ || minutes_of_ != CallerInfo.TimeLeft) MakeMinutes();
      return {minutes_text_, true};
    }
    if (letter < kFirst || letter > kLast) return {Made(control_k, letter)};
    const std::size_t slot = (control_k ? kLast - kFirst + 1u : 0u) + (letter - kFirst);
    if (!known_[slot]) Make(slot, control_k, letter);
    return {texts_[slot], stored_as_is_[slot]};
  }

 private:
  // The making is kept out of the way of the common case, a text known.
  [[gnu::noinline]] void Make(std::size_t slot, bool control_k, std::uint8_t letter) {
    texts_[slot] = control_k ? ControlKCodeText(letter) : FieldCodeText(letter);
    stored_as_is_[slot] = RunLength(texts_[slot], kStoredAsIs) == texts_[slot].size();
    known_[slot] = true;
  }
  [[gnu::noinline]] std::string_view Made(bool control_k, std::uint8_t letter) {
    made_ = control_k ? ControlKCodeText(letter) : FieldCodeText(letter);
    return made_;
  }
  [[gnu::noinline]] void MakeMinutes() {
    minutes_text_ = ControlKCodeText('O');
    minutes_of_ = CallerInfo.TimeLeft;
    minutes_known_ = true;
  }
  [[gnu::noinline]] void MakeTime(const DosDateTime& now) {
    time_text_ = TimeTextOf(now);
    time_of_ = now;
    time_known_ = true;
  }
  [[gnu::noinline]] void MakeDate(const DosDateTime& now) {
    date_text_ = DateTextOf(now);
    date_of_ = now;
    date_known_ = true;
  }

  std::string_view ClockText(bool time) {
    const DosDateTime now = DosNow();
    if (time) {
      if (!time_known_ || now.second != time_of_.second || now.minute != time_of_.minute ||
          now.hour != time_of_.hour) {
        MakeTime(now);
      }
      return time_text_;
    }
    if (!date_known_ || now.day != date_of_.day || now.month != date_of_.month || now.year != date_of_.year) {
      MakeDate(now);
    }
    return date_text_;
  }

  static constexpr std::uint8_t kFirst = '$';  // the letters of the codes: '$' to 'Z'
  static constexpr std::uint8_t kLast = 'Z';
  static constexpr std::size_t kSlots = 2 * (kLast - kFirst + 1);
  std::array<std::string, kSlots> texts_;
  std::array<bool, kSlots> known_{};
  std::array<bool, kSlots> stored_as_is_{};
  std::string made_;
  std::string time_text_, date_text_;
  DosDateTime time_of_, date_of_;
  bool time_known_ = false;
  bool date_known_ = false;
  std::string minutes_text_;
  decltype(CallerInfo.TimeLeft) minutes_of_{};
  bool minutes_known_ = false;
};

FieldTexts field_texts;

// Does what one piece of a screen line asks.
void ShowPiece(CallerBytes& caller, const ScreenPiece& piece, bool& paging_suppressed) {
  // What is not text goes out after the text before it.
  if (!GatheredPiece(piece.kind)) {
    caller.Flush();
    SendGatheredText();
    field_texts.Forget();
  }
  switch (piece.kind) {
    case ScreenPiece::Kind::kPlain: SendPlain(caller, piece); break;
    case ScreenPiece::Kind::kText:
      if (send_runs) {
        ShowTextPiece(caller, piece.text, piece.line_end, true);
      } else {
        SendPiece(piece.text, piece.line_end);
      }
      break;
    case ScreenPiece::Kind::kFieldF: SendField(caller, FieldCodeText(piece.letter), piece.line_end); break;
    case ScreenPiece::Kind::kFieldK:
      // The minutes left as the watchdogs count them now, not as of the
      // line's last block: the step runs when a minute is due.
      if (piece.letter == 'O' && SupervisionMinuteDue()) {
        caller.Flush();  // what the step may send comes after the line's text so far
        RunSupervision();
      }
      SendField(caller, ControlKCodeText(piece.letter), piece.line_end);
      break;
    case ScreenPiece::Kind::kEscapeSequence:
      if (send_runs) {
        ShowEscapePiece(caller, piece.text);
      } else {
        GatherText(piece.text);
      }
      break;
    case ScreenPiece::Kind::kWaitEnter:
      while (DoorGetKey() != kCarriageReturn) {
      }
      break;
    case ScreenPiece::Kind::kClear: ClearScreen(); break;
    case ScreenPiece::Kind::kDelay: DoorDelay(kCodeWait_ms); break;
    case ScreenPiece::Kind::kPagingOn: paging_suppressed = false; break;
    case ScreenPiece::Kind::kPagingOff: paging_suppressed = true; break;
    case ScreenPiece::Kind::kColour:
      CurrentColour.background = piece.background;
      CurrentColour.foreground = piece.foreground;
      CurrentColour.blink = piece.blink;
      SetColor(CurrentColour.background, CurrentColour.foreground, CurrentColour.blink);
      break;
  }
}

// A plain run sent the general way, out of the way of the quicker ones.
[[gnu::noinline]] void SendPlainRun(CallerBytes& caller, std::string_view run, bool line_end) {
  SendPlain(caller, {.kind = ScreenPiece::Kind::kPlain, .text = run, .line_end = line_end});
}

// The supervision step before a ^K O when a minute is due: the minutes
// left as the watchdogs count them now, not as of the line's last block
// (else the minutes are those of the last step). What it may send comes
// after the line's text so far.
[[gnu::noinline]] void SuperviseBeforeMinutes(CallerBytes& caller, LineWriter& writer) {
  writer.Flush();
  caller.Flush();
  RunSupervision();
}

// A field text that the line's writer does not take, the general way.
[[gnu::noinline]] void ShowFieldText(CallerBytes& caller, LineWriter& writer, std::string_view text, bool line_end,
                                     bool stored_as_is) {
  writer.Flush();
  ShowTextPiece(caller, text, line_end, false, stored_as_is);
}

// A field code on its own; the local screen is kept unless Snoop is off.
[[gnu::noinline]] void ShowField(CallerBytes& caller, LineWriter& writer, const ScreenPiece& piece) {
  const bool control_k = piece.kind == ScreenPiece::Kind::kFieldK;
  if (control_k && piece.letter == 'O' && SupervisionMinuteDue()) SuperviseBeforeMinutes(caller, writer);
  const FieldTexts::Text field = field_texts.Of(control_k, piece.letter);
  // A line that gathers keeps the local screen (a change of Snoop ends it).
  if ((writer.Gathering() || (Snoop && !CallerInfo.LocalMode)) &&
      LineWriter::Takes(field.text, piece.line_end, field.stored_as_is)) {
    writer.Field(field.text, piece.line_end);
  } else {
    ShowFieldText(caller, writer, field.text, piece.line_end, field.stored_as_is);
  }
}

// A field code's text, found, and the run of onward plain characters after
// it, as the two pieces one after the other (as one when that changes
// nothing); the common case is done where the decoder finds the code.
[[gnu::noinline]] void ShowFieldTextAndRun(CallerBytes& caller, LineWriter& writer, const ScreenPiece& field,
                                           const FieldTexts::Text& text, std::string_view run, bool line_end) {
  // A line that gathers keeps the local screen (a change of Snoop ends it).
  if ((writer.Gathering() || (Snoop && !CallerInfo.LocalMode)) &&
      LineWriter::Takes(text.text, field.line_end, text.stored_as_is)) {
    if (writer.FieldAndRun(text.text, run, line_end)) return;
  } else {
    ShowFieldText(caller, writer, text.text, field.line_end, text.stored_as_is);
  }
  if (writer.Gathering()) {
    writer.Plain(run, line_end);
  } else {
    SendPlainRun(caller, run, line_end);
  }
}

// The colour sequence SetColor sends for a colour code's colour and its
// effect on the local screen, made once for each at start-up: a screen may
// set hundreds of colours a line.
struct ColourCodeForm {
  std::array<char, 16> bytes{};  // ESC included
  std::uint8_t size = 0;
  AnsiRendition rendition;

  std::string_view Sequence() const { return {bytes.data(), size}; }
};

const std::array<ColourCodeForm, 256> kColourCodeForms = [] {
  std::array<ColourCodeForm, 256> made;
  for (std::size_t n = 0; n < made.size(); ++n) {
    const std::string sequence = ColourSequence(static_cast<std::uint8_t>(n >> 4 & 7),
                                                static_cast<std::uint8_t>(n & 15), static_cast<std::uint8_t>(n >> 7));
    made[n].size = static_cast<std::uint8_t>(std::min(sequence.size(), made[n].bytes.size()));
    std::copy_n(sequence.begin(), made[n].size, made[n].bytes.begin());
    made[n].rendition = AnsiRenditionOf(std::string_view(sequence).substr(1));
  }
  return made;
}();

const ColourCodeForm& ColourCodeFormOf(const ScreenPiece& colour) {
  return kColourCodeForms[(colour.blink & 1u) << 7 | (colour.background & 7u) << 4 | (colour.foreground & 15u)];
}

// A ^K colour code as SetColor does it, the caller's sequence gathered
// with the line's text: the current colour set, the sequence's colour on
// the local screen (always when the caller has no ANSI, who is sent
// nothing).
[[gnu::noinline]] void ShowColour(CallerBytes& caller, LineWriter& writer, const ScreenPiece& colour) {
  CurrentColour = DoorColour{colour.background, colour.foreground, colour.blink};
  const ColourCodeForm& form = ColourCodeFormOf(colour);
  if (!CallerInfo.AnsiGraphics) {
    writer.Flush();
    AnsiApplyRendition(form.rendition);
  } else if (writer.Gathering() || (Snoop && !CallerInfo.LocalMode)) {
    writer.Colour(form.Sequence(), form.rendition);
  } else {
    ShowEscapePiece(caller, form.Sequence());
  }
}

}  // namespace

std::string AddBackslash(std::string_view directory) {
  std::string result(directory);
  if (!result.empty() && !IsPathSeparator(result.back())) result += '\\';
  return result;
}

std::string ShowFileName(std::string_view name, std::string_view directory) {
  std::string full(name);
  if (full.find('.') == std::string::npos) {
    const bool ansi = CallerInfo.AnsiGraphics && FileExists(AddBackslash(directory) + full + kAnsiExtension);
    full += ansi ? kAnsiExtension : kAsciiExtension;
  }
  if (!directory.empty()) full = AddBackslash(directory) + full;
  return UpperCaseText(full);
}

std::string FieldCodeText(std::uint8_t letter) {
  const std::uint8_t attribute = InfoByte(exitinfo::kAttribute);
  switch (letter) {
    case 'A': return user_name_text.Of(CallerInfo.UserName.View());
    case 'B': return location_text.Of(CallerInfo.Location.View());
    case 'C': return "Hidden";
    case 'D': return Info().Text(exitinfo::kDataPhone, exitinfo::kPhoneCapacity);
    case 'E': return Info().Text(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity);
    case 'F': return Info().Text(exitinfo::kLastDate, exitinfo::kDateCapacity);
    case 'G': return Info().Text(exitinfo::kLastTime, exitinfo::kLastTimeCapacity);
    case 'H': return CallerInfo.FlagsA.Str();
    case 'I': return CallerInfo.FlagsB.Str();
    case 'J': return CallerInfo.FlagsC.Str();
    case 'K': return CallerInfo.FlagsD.Str();
    case 'L': return LongText(exitinfo::kCredit);
    case 'M': return WordText(exitinfo::kMsgsPosted);
    case 'N': return LongText(exitinfo::kLastRead);
    case 'O': return WordText(exitinfo::kSecurity);
    case 'P': return LongText(exitinfo::kNoCalls);
    case 'Q': return LongText(exitinfo::kUploads);
    case 'R': return LongText(exitinfo::kUploadsK);
    case 'S': return LongText(exitinfo::kDownloads);
    case 'T': return LongText(exitinfo::kDownloadsK);
    case 'U': return SignedWordText(exitinfo::kElapsed);
    case 'V': return WordText(exitinfo::kScreenLength);
    case 'W': return first_name_text.Of(CallerInfo.FirstName.View());
    case 'X': return YesNo(CallerInfo.AnsiGraphics);
    case 'Y': return YesNo(attribute & kAttrBit2);
    case 'Z': return YesNo(attribute & kAttrBit1);
    case '0': return YesNo(attribute & kAttrBit6);
    case '1': return YesNo(attribute & kAttrBit7);
    case '2': return YesNo(InfoByte(exitinfo::kAttribute2) & kAttrBit0);
    case '3': return Info().Text(exitinfo::kHandle, exitinfo::kHandleCapacity);
    case '4': return Info().Text(exitinfo::kFirstDate, exitinfo::kDateCapacity);
    case '5': return Info().Text(exitinfo::kBirthDate, exitinfo::kDateCapacity);
    case '6': return Info().Text(exitinfo::kSubDate, exitinfo::kDateCapacity);
    case '$': return Info().Text(exitinfo::kAddress1, exitinfo::kAddressCapacity);
    case '%': return Info().Text(exitinfo::kAddress2, exitinfo::kAddressCapacity);
    case '&': return Info().Text(exitinfo::kAddress3, exitinfo::kAddressCapacity);
    case '<': return DateFormatText();
    default: return kNotAvailable;
  }
}

std::string ControlKCodeText(std::uint8_t letter) {
  switch (letter) {
    case 'A': return LongText(exitinfo::kTotalCalls);
    case 'F': return WordText(exitinfo::kNumberPages);
    case 'I': return TimeText();
    case 'J': return DateText();
    case 'L':
    case 'N':
    case 'P': return "0";
    case 'M': return SignedWordText(exitinfo::kElapsed);
    case 'O': return IntText(CallerInfo.TimeLeft);
    case 'R': {
      const std::string baud = CallerInfo.BaudText.Str();
      const std::size_t space = baud.find(' ');
      return space == std::string::npos ? std::string() : baud.substr(0, space);
    }
    case 'S':
    case 'T':
    case 'U':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case '0':
    case '1':
    case '2': return FieldCodeText(letter);
    case 'W': return CallerInfo.FirstName.Str();
    default: return kNotAvailable;
  }
}

void ShowFileMissing(std::string_view full_name) {
  DoorWrite(kBlack, kBlue, 0, "ShowFile Error: missing file: ");
  DoorWriteLn(kBlack, kMagenta, 0, full_name);
}

void ShowFile(std::uint8_t colour, std::uint8_t pause_mode, std::uint8_t prompt_colour,
              std::string_view name, std::string_view directory) {
  if (StatusLineShown) UpdateStatusLine();
  if (colour > kMaxColour) colour = 0;
  if (prompt_colour > kMaxColour) prompt_colour = 0;
  if (pause_mode > kMaxPauseMode) pause_mode = 0;

  ReadExitInfoRecord(kExitInfoFileName, CallerInfo.ExitInfo);  // the field codes show what is on disk now
  const std::string full_name = ShowFileName(name, directory);

  TextFile file;
  if (file.Reset(full_name) != 0) {
    ShowFileMissing(full_name);
    return;
  }
  if (colour != 0) SetColor(kBlack, colour, 0);

  DropGatheredText();  // nothing of a screen that ended the program goes out with this one
  field_texts.Forget();  // the caller's record was read again
  unsigned line_count = 0;
  bool paging_suppressed = false;
  std::string line;
  CallerBytes caller;
  LineWriter writer(caller);
  // Each piece is done as the decoder finds it; the common ones here, where
  // the decoder's kind of piece is known.
  struct Show {
    CallerBytes& caller;
    LineWriter& writer;
    bool& paging_suppressed;

    [[gnu::always_inline]] void operator()(const ScreenPiece& piece) {
      if (send_runs) {
        if (writer.Gathering()) {
          switch (piece.kind) {
            case ScreenPiece::Kind::kPlain:
              if (piece.controls) break;
              writer.Plain(piece.text, piece.line_end);
              return;
            case ScreenPiece::Kind::kEscapeSequence: writer.Escape(piece.text); return;
            case ScreenPiece::Kind::kFieldF:
            case ScreenPiece::Kind::kFieldK: ShowField(caller, writer, piece); return;
            case ScreenPiece::Kind::kColour: ShowColour(caller, writer, piece); return;
            case ScreenPiece::Kind::kText:
              if (!piece.text.empty() || piece.line_end) break;
              writer.KeepAbove();  // the empty piece after a code
              return;
            default: break;
          }
          writer.Flush();
        }
        switch (piece.kind) {
          case ScreenPiece::Kind::kPlain: SendPlain(caller, piece); return;
          case ScreenPiece::Kind::kEscapeSequence: ShowEscapePiece(caller, piece.text); return;
          case ScreenPiece::Kind::kFieldF:
          case ScreenPiece::Kind::kFieldK: ShowField(caller, writer, piece); return;
          case ScreenPiece::Kind::kColour: ShowColour(caller, writer, piece); return;
          case ScreenPiece::Kind::kText:
            if (piece.text.empty() && !piece.line_end) {
              KeepAbove();  // the empty piece after a code
              return;
            }
            break;
          default: break;
        }
      }
      ShowPiece(caller, piece, paging_suppressed);
    }

    // Whether it took the colour code, its empty text piece (not the
    // line's end: a plain run follows) and the run after it: always,
    // unless each piece must go the general way.
    bool ColourAndRun(const ScreenPiece& colour, std::string_view run, bool line_end) {
      if (!send_runs) return false;
      if (!writer.Gathering()) writer.Flush();
      ShowColour(caller, writer, colour);
      if (writer.Gathering()) {
        writer.KeepAbove();
        writer.PlainHere(run, line_end);
      } else {
        KeepAbove();
        SendPlain(caller, {.kind = ScreenPiece::Kind::kPlain, .text = run, .line_end = line_end});
      }
      return true;
    }

    // Whether it took the field code and the run after it: always, unless
    // each piece must go the general way.
    bool FieldAndRun(const ScreenPiece& field, std::string_view run, bool line_end) {
      if (!send_runs) return false;
      const bool control_k = field.kind == ScreenPiece::Kind::kFieldK;
      if (control_k && field.letter == 'O' && SupervisionMinuteDue()) SuperviseBeforeMinutes(caller, writer);
      const FieldTexts::Text text = field_texts.Of(control_k, field.letter);
      if (!line_end && text.stored_as_is && writer.QuickFieldAndRun(text.text, run)) return true;
      ShowFieldTextAndRun(caller, writer, field, text, run, line_end);
      return true;
    }
  };
  Show show{caller, writer, paging_suppressed};
  while (!file.Eof()) {
    ++line_count;
    const int read_error = file.ReadLine(line, TextFile::kWholeLine);  // a line of any length, whole
    if (read_error != 0) SendGatheredText();  // the lines before go out before the error ends the program
    IoCheck(read_error);
    LineDecoder(line, show).Decode();
    writer.Flush();
    caller.Flush();
    // The line's bytes stay gathered with the next lines' until a block is
    // full, or until something else must go out or wait.
    RefreshConsoleWhenDue();
    if (line.empty()) continue;  // an empty line never breaks a page
    if (prompt_colour != 0 && line_count + 1 > CallerInfo.PageLength && !paging_suppressed) {
      SendGatheredText();
      line_count = 0;
      if (PageBreak(colour, pause_mode, prompt_colour) == PageAnswer::kStop) {
        IoCheck(file.Close());
        return;
      }
    }
  }
  SendGatheredText();
  IoCheck(file.Close());
  if (StatusLineShown) UpdateStatusLine();
}

void DecodeScreenLine(std::string_view line, std::vector<ScreenPiece>& pieces) {
  pieces.clear();
  auto keep = [&pieces](const ScreenPiece& piece) { pieces.push_back(piece); };
  LineDecoder(line, keep).Decode();
}

std::vector<ScreenPiece> DecodeScreenLine(std::string_view line) {
  std::vector<ScreenPiece> pieces;
  DecodeScreenLine(line, pieces);
  return pieces;
}

void SetShowFileRuns(bool on) { send_runs = on; }
