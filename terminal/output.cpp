#include "terminal/output.h"

#include <algorithm>
#include <array>
#include <memory>

#include "localscreen/ansi_interpret.h"
#include "platform/dos/ascii.h"
#include "platform/console/colours.h"
#include "platform/events/event_wait.h"
#include "platform/dos/pstr.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "platform/dos/text_runs.h"
#include "session/caller_info.h"
#include "terminal/port.h"
#include "terminal/status_line.h"
#include "terminal/supervision.h"

DoorColour CurrentColour;
bool Snoop = true;

void ResetOutputState() {
  CurrentColour = DoorColour{0, 15, 0};
  Snoop = true;
}

namespace {

constexpr std::uint8_t kLightGreyOnBlack = TextAttribute(kLightGrey, kBlack);
constexpr int kTextRows = 23;
constexpr std::size_t kMaxSequence = 15;
// ANSI.SYS puts the cursor home on a clear, the terminals of today do not.
constexpr char kAnsiClearAndHome[] = "\x1b[2J\x1b[H";

// IBM colour number 0..7 to ANSI colour digit (red and blue swap).
constexpr std::array<char, 8> kIbmToAnsi = {'0', '4', '2', '6', '1', '5', '3', '7'};

bool CallerHasAnsi() { return CallerInfo.AnsiGraphics; }

// The inline colour digit at `index` (upper-case hexadecimal); -1 past the end.
int InlineDigit(std::string_view text, std::size_t index) {
  return index < text.size() ? UpperHexDigitValue(text[index]) : -1;
}

}  // namespace

std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink) {
  char bold = '0';
  if (foreground > 7) {
    bold = '1';
    foreground = static_cast<std::uint8_t>(foreground - 8);
  }
  std::string sequence(1, kEscape);
  sequence += '[';
  if (blink == 1) {
    sequence += bold;
    sequence += ";5";
  } else {
    sequence += "0;";
    sequence += bold;
  }
  sequence += ";3";
  sequence += kIbmToAnsi[foreground & 7];
  sequence += ";4";
  sequence += kIbmToAnsi[background & 7];
  sequence += 'm';
  return sequence.substr(0, kMaxSequence);
}

void SetColor(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink) {
  std::string sequence = ColourSequence(background, foreground, blink);
  if (CallerHasAnsi()) {
    SendText(sequence);
  } else {
    AnsiInterpret(std::string_view(sequence).substr(1));
  }
}

std::string ExpandInlineColourCodes(std::string_view source) {
  std::string text = Cut255(std::string(source));
  const std::string marker{kInlineColourCode, '['};
  for (std::size_t p = text.find(marker); p != std::string::npos; p = text.find(marker)) {
    int background_digit = InlineDigit(text, p + 2);
    int foreground_digit = InlineDigit(text, p + 3);
    std::string rest = p + 4 < text.size() ? text.substr(p + 4) : std::string();
    std::string expanded = text.substr(0, p);
    if (CallerHasAnsi()) {
      // A digit that is missing or not a colour digit keeps that part of CurrentColour.
      const DoorColour colour = InlineColour(background_digit, foreground_digit, CurrentColour);
      expanded += ColourSequence(colour.background, colour.foreground, colour.blink);
    }
    text = Cut255(expanded + rest);
  }
  return text;
}

void DoorWrite(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text) {
  RunSupervision();
  if (background != CurrentColour.background || foreground != CurrentColour.foreground ||
      blink != CurrentColour.blink) {
    CurrentColour = DoorColour{background, foreground, blink};
    RunSupervision();
  }
  SetColor(background, foreground, blink);
  SendText(ExpandInlineColourCodes(text));
  RunSupervision();
}

void DoorWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text) {
  DoorWrite(background, foreground, blink, text);
  // Every new line starts black on black, so a scrolling terminal fills it
  // without a coloured background.
  DoorWrite(kBlack, kBlack, 0, "");
  NewLine();
  DoorWrite(background, foreground, blink, "");
  if (StatusLineShown) KeepAboveStatusLine();
}

void ShowLocalText(std::string_view text) {
  // A sequence is collected in place: no allocation for a piece of text.
  std::array<char, PStr255::kCapacity> sequence;
  std::size_t length = 0;
  bool in_sequence = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_sequence) {
      if (c == kEscape) {
        in_sequence = true;
        length = 0;
      } else if (kStoredAsIs[static_cast<std::uint8_t>(c)]) {
        // A run of such characters goes on the screen at once.
        const std::size_t end = i + RunLength(text.substr(i), kStoredAsIs);
        ScreenWriteRun(text.substr(i, end - i));
        i = end - 1;
      } else {
        ScreenWriteChar(static_cast<std::uint8_t>(c));
      }
      continue;
    }
    if (length < sequence.size()) sequence[length++] = c;
    if (IsAnsiFinalLetter(c)) {
      AnsiInterpret(std::string_view(sequence.data(), length));
      in_sequence = false;
    }
  }
  // A sequence still open at the end is dropped.
}

// The text goes out whole, however long: a screen line of ANSI art is
// often several hundred characters.
namespace {

// Gathered for the caller, not yet handed to the port.
GatheredBytes gathered_text;

}  // namespace

// Room for kGatherBytes and a piece of a screen line past them.
static_assert(2 * kGatherBytes >= kGatherBytes + kScreenColumns);
GatheredBytes::GatheredBytes() : data_(std::make_unique_for_overwrite<char[]>(2 * kGatherBytes)), capacity_(2 * kGatherBytes) {}

void GatheredBytes::Grow(std::size_t more) {
  const std::size_t capacity = std::max(2 * capacity_, size_ + more);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

GatheredBytes& GatheredText() { return gathered_text; }

void GatherText(std::string_view text) {
  if (Snoop) ShowLocalText(text);
  if (!CallerInfo.LocalMode) {
    gathered_text.Append(text);
    if (gathered_text.Size() >= kGatherBytes) SendGatheredText();
  }
  RefreshConsoleWhenDue();
}

void GatherCallerText(std::string_view text) {
  if (CallerInfo.LocalMode) return;
  gathered_text.Append(text);
  if (gathered_text.Size() >= kGatherBytes) SendGatheredText();
}

std::size_t GatheredTextSize() { return gathered_text.Size(); }

void SendGatheredText() {
  if (gathered_text.Size() == 0) return;
  if (!CallerInfo.LocalMode) SendRemoteBlock(gathered_text.View());
  gathered_text.Clear();
}

void DropGatheredText() { gathered_text.Clear(); }

void SendText(std::string_view text) {
  SendGatheredText();
  if (Snoop) ShowLocalText(text);
  if (!CallerInfo.LocalMode) SendRemoteBlock(text);
  RefreshConsoleWhenDue();
}

void NewLine() {
  if (!CallerInfo.LocalMode) SendRemoteChars("\r\n");
  if (Snoop || CallerInfo.LocalMode || PortSilent()) {
    ScreenWriteChar(kCarriageReturn);
    ScreenWriteChar(kLineFeed);
  }
  if (StatusLineShown) KeepAboveStatusLine();
}

void DoorGotoXY(int row, int column) {
  if (row < 0 || column < 0 || row > kScreenRows || column > kScreenColumns || !CallerHasAnsi()) return;
  std::string sequence(1, kEscape);
  sequence += "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  DoorWrite(CurrentColour.background, CurrentColour.foreground, CurrentColour.blink, sequence);
}

void ClearScreen() {
  ScreenSetTextAttr(kLightGreyOnBlack);
  if (!StatusLineShown) {
    if (CallerHasAnsi()) {
      DoorWrite(kBlack, kWhite, 0, kAnsiClearAndHome);
    } else {
      ScreenClear();
      SendRemoteChar(kFormFeed);
    }
    return;
  }
  // Terminals of the xterm kind take a form feed as a line feed: an ANSI
  // caller also gets the clear and the cursor home, the local screen only
  // its own clearing below.
  if (!CallerInfo.LocalMode) {
    SendRemoteChar(kFormFeed);
    if (CallerHasAnsi()) SendRemoteBlock(kAnsiClearAndHome);
  }
  if (Snoop) {
    for (int row = 1; row <= kTextRows; ++row) {
      ScreenGotoXY(1, row);
      ScreenClearToEol();
    }
  }
  ScreenGotoXY(1, 1);
}

void LocalWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text) {
  std::string line = Cut255(std::string(text) + "\r\n");
  SetColor(background, foreground, blink);
  if (Snoop) ShowLocalText(line);
  if (StatusLineShown) KeepAboveStatusLine();
}
