// Text, colour, cursor and clearing on the caller's screen and the local one.
// The caller gets ANSI X3.64 sequences when the caller has ANSI, plain text
// and form feeds otherwise; the local screen runs the sequences through the
// local interpreter while Snoop is on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// ^K: followed by "[", a background and a foreground digit, an inline
// colour code. Screen files start their other ^K codes with it too.
constexpr std::uint8_t kInlineColourCode = 0x0B;

struct DoorColour {
  std::uint8_t background = 0;
  std::uint8_t foreground = 15;
  std::uint8_t blink = 0;
};

extern DoorColour CurrentColour;
extern bool Snoop;

// White on black and Snoop on (start-up; tests).
void ResetOutputState();

void DoorWrite(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);
void DoorWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);
void SetColor(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);
void NewLine();
void DoorGotoXY(int row, int column);
void ClearScreen();
void SendText(std::string_view text);
// SendText for the pieces of a screen line: each goes on the local screen
// at once, the caller's bytes are gathered and go to the port in one block
// at SendGatheredText (or once a few kilobytes are gathered, or before the
// next SendText), in the same order.
void GatherText(std::string_view text);
// Once this much is gathered it goes to the port.
constexpr std::size_t kGatherBytes = 4096;
// GatherText for the caller's bytes only, of a text the local screen has
// already taken; the console's redraw is left to the caller.
void GatherCallerText(std::string_view text);
// Gathered and not yet sent.
std::size_t GatheredTextSize();

// The caller's bytes gathered and not yet sent, appended in place: a
// writer of many small pieces (a screen line's) adds them here itself and
// sends once kGatherBytes are waiting, as GatherCallerText does.
class GatheredBytes {
 public:
  GatheredBytes();
  void Append(std::string_view text) {
    if (text.size() > capacity_ - size_) Grow(text.size());
    AppendPiece(text);
  }
  // A piece of at most a screen row, while less than kGatherBytes are
  // gathered (they are sent once that many wait): it always has room.
  void AppendPiece(std::string_view text) {
    const std::size_t n = text.size();
    char* to = data_.get() + size_;
    const char* from = text.data();
    // Most pieces are short: copied in two overlapping words, not by a call.
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      CopyHeadAndTail<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
      CopyHeadAndTail<std::uint32_t>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
    size_ += n;
  }
  std::string_view View() const { return {data_.get(), size_}; }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  // `n` bytes, at least one Word and at most two, as the Word at the front
  // and the Word at the back (they overlap when n is less than two Words).
  template <class Word>
  static void CopyHeadAndTail(char* to, const char* from, std::size_t n) {
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
  }

  void Grow(std::size_t more);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
GatheredBytes& GatheredText();
void SendGatheredText();
// Forgets what was gathered and not sent (a screen that ended the program).
void DropGatheredText();
void LocalWriteLn(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink, std::string_view text);

// The colour sequence SetColor builds, ESC included.
std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);
// The colour of an inline colour code's two digits: a background digit of
// 8 and over blinks; a digit of -1 keeps that part of `kept`.
constexpr DoorColour InlineColour(int background_digit, int foreground_digit, DoorColour kept) {
  DoorColour colour = kept;
  if (background_digit >= 0) {
    colour.blink = background_digit >= 8 ? 1 : 0;
    colour.background = static_cast<std::uint8_t>(background_digit >= 8 ? background_digit - 8 : background_digit);
  }
  if (foreground_digit >= 0) colour.foreground = static_cast<std::uint8_t>(foreground_digit);
  return colour;
}
// The text with its inline colour codes expanded (ANSI caller) or removed.
std::string ExpandInlineColourCodes(std::string_view text);
// Shows text on the local screen as SendText does while Snoop is on.
void ShowLocalText(std::string_view text);
// The characters ShowLocalText stores as they are: none of the teletype's
// controls and no ESC. A text of only these it shows as ScreenWriteRun does.
inline constexpr std::array<bool, 256> kStoredAsIs = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (char c : {'\a', '\b', '\r', '\n', '\x1b'}) table[static_cast<unsigned char>(c)] = false;
  return table;
}();
