#include "localscreen/ansi_interpret.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "platform/console/colours.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"

namespace {

constexpr std::size_t kMaxSequence = 255;
constexpr int kMaxGraphicParameters = 10;
constexpr std::uint8_t kBrightOffset = 8;
constexpr std::uint8_t kBlinkOffset = 16;
constexpr std::uint8_t kAttrBlinkBit = 0x80;

// ANSI colour 0..7 to the IBM colour number (red and blue swap).
constexpr std::array<std::uint8_t, 8> kAnsiToIbm = {kBlack, kRed,     kGreen, kBrown,
                                                    kBlue,  kMagenta, kCyan,  kLightGrey};

enum class GraphicCode : int {
  kReset = 0,
  kBold = 1,
  kBlink = 5,
  kForegroundFirst = 30,
  kForegroundLast = 37,
  kBackgroundFirst = 40,
  kBackgroundLast = 47,
};

// The colours in one word, so that a parameter's effect is a mask and two
// bit operations: the foreground (0..15, plus 16 while blinking) in the
// low byte, the background (0..7) in the next, then bold and blink.
constexpr std::uint32_t kForegroundBits = 0x1F;
constexpr int kBackgroundShift = 8;
constexpr std::uint32_t kBackgroundBits = 0x7 << kBackgroundShift;
constexpr std::uint32_t kBoldBit = 1 << 16;
constexpr std::uint32_t kBlinkBit = 1 << 24;
// A foreground parameter adds 8 for bold: the bold bit moved down to 8.
constexpr int kBoldToBrightShift = 13;
static_assert(kBoldBit >> kBoldToBrightShift == kBrightOffset);

struct AnsiState {
  std::uint32_t colours = 0;
  std::uint8_t saved_column = 0;
  std::uint8_t saved_row = 0;
};

AnsiState ansi;

// What one parameter of a graphic rendition does to the colours, for every
// value a parameter can have: colours = (colours & keep) | set, plus the
// bold bit moved down to 8 where `bright` is 8.
struct GraphicEffect {
  std::uint32_t keep = ~std::uint32_t{0};
  std::uint32_t set = 0;
  std::uint32_t bright = 0;
};

constexpr std::array<GraphicEffect, 256> kGraphicEffects = [] {
  std::array<GraphicEffect, 256> table{};
  table[static_cast<int>(GraphicCode::kReset)] = {0, kLightGrey, 0};  // bold and blink off, black background
  table[static_cast<int>(GraphicCode::kBold)].set = kBoldBit;
  table[static_cast<int>(GraphicCode::kBlink)].set = kBlinkBit;
  for (int n = static_cast<int>(GraphicCode::kForegroundFirst); n <= static_cast<int>(GraphicCode::kForegroundLast); ++n) {
    table[n] = {~kForegroundBits, kAnsiToIbm[n - static_cast<int>(GraphicCode::kForegroundFirst)], kBrightOffset};
  }
  for (int n = static_cast<int>(GraphicCode::kBackgroundFirst); n <= static_cast<int>(GraphicCode::kBackgroundLast); ++n) {
    table[n] = {~kBackgroundBits,
                static_cast<std::uint32_t>(kAnsiToIbm[n - static_cast<int>(GraphicCode::kBackgroundFirst)])
                    << kBackgroundShift,
                0};
  }
  return table;
}();

std::uint32_t Apply(const GraphicEffect& effect, std::uint32_t colours) {
  return (colours & effect.keep) | effect.set | ((colours >> kBoldToBrightShift) & effect.bright);
}

// One effect, then another, as one: so a whole sequence of parameters is
// one effect, whatever the colours it meets.
constexpr GraphicEffect Then(const GraphicEffect& first, const GraphicEffect& second) {
  return {first.keep & second.keep,
          (first.set & second.keep) | second.set | ((first.set >> kBoldToBrightShift) & second.bright),
          (first.bright & second.keep) | ((first.keep >> kBoldToBrightShift) & second.bright)};
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a parameter: the one or two characters from `at` on as
// ParseAnsiNumber reads them, digits read directly.
int ParameterAt(std::string_view sequence, std::size_t at) {
  if (at >= sequence.size()) return 0;
  if (!IsDigit(sequence[at])) return ParseAnsiNumber(sequence.substr(at, 2));
  int value = sequence[at] - '0';
  if (at + 1 < sequence.size() && IsDigit(sequence[at + 1])) value = value * 10 + (sequence[at + 1] - '0');
  return value;
}

// The colours kept for the next sequence, with bold and blink brightening
// the foreground they leave, and their attribute.
struct TakenColours {
  std::uint32_t colours;
  std::uint8_t attribute;
};
[[gnu::always_inline]] inline TakenColours Taken(std::uint32_t colours) {
  std::uint32_t foreground = colours & kForegroundBits;
  if ((colours & kBoldBit) != 0 && foreground < kBrightOffset) foreground += kBrightOffset;
  if ((colours & kBlinkBit) != 0 && foreground < kBlinkOffset) foreground += kBlinkOffset;
  std::uint8_t attribute = TextAttribute(static_cast<std::uint8_t>(foreground % 16),
                                         static_cast<std::uint8_t>((colours & kBackgroundBits) >> kBackgroundShift));
  if (foreground >= kBlinkOffset) attribute |= kAttrBlinkBit;
  return {(colours & ~kForegroundBits) | foreground, attribute};
}

[[gnu::always_inline]] inline void TakeColours(std::uint32_t colours) {
  const TakenColours taken = Taken(colours);
  ansi.colours = taken.colours;
  ScreenSetTextAttr(taken.attribute);
}

// The effect of a graphic rendition's parameters. Each parameter is read
// from the two characters after the "[" or a ";"; digits are read directly
// and the search for the next ";" goes on after them. The final letter
// ends every run of digits and every search.
GraphicEffect GraphicRenditionEffect(std::string_view sequence) {
  if (sequence.size() < 2) return kGraphicEffects[0];  // no parameter at all reads as 0
  GraphicEffect effect;
  const char* at = sequence.data() + 1;
  const char* const final_letter = sequence.data() + sequence.size() - 1;
  for (int parameters = 0; parameters < kMaxGraphicParameters; ++parameters) {
    std::uint8_t value = 0;
    if (IsDigit(*at)) {
      value = static_cast<std::uint8_t>(*at++ - '0');
      if (IsDigit(*at)) value = static_cast<std::uint8_t>(value * 10 + (*at++ - '0'));
    } else {
      value = ParseAnsiNumber(std::string_view(at, std::min<std::size_t>(2, final_letter + 1 - at)));
    }
    effect = Then(effect, kGraphicEffects[value]);
    while (at < final_letter && *at != ';') ++at;
    if (at == final_letter) break;
    ++at;
  }
  return effect;
}

// Art repeats a few renditions many times: the effects of the last ones
// are kept by their characters, up to 16 of them, read as two words that
// overlap where the sequence is shorter (a word's four bytes below eight).
// Two are kept where a rendition's characters lead, the later one first.
struct RenditionKey {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::size_t size = 0;  // no sequence matches 0
  bool operator==(const RenditionKey&) const = default;
};

constexpr std::size_t kLongestKeptRendition = 16;
constexpr int kKeptRenditionPlaceBits = 8;

struct KeptRendition {
  RenditionKey key;
  GraphicEffect effect;
};

std::array<std::array<KeptRendition, 2>, std::size_t{1} << kKeptRenditionPlaceBits> kept_renditions;

RenditionKey KeyOf(std::string_view sequence) {
  RenditionKey key;
  key.size = sequence.size();
  const char* text = sequence.data();
  if (key.size >= 8) {
    std::memcpy(&key.head, text, 8);
    std::memcpy(&key.tail, text + key.size - 8, 8);
  } else if (key.size >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + key.size - 4, 4);
    key.head = head;
    key.tail = tail;
  } else {
    for (std::size_t i = 0; i < key.size; ++i) key.head = key.head << 8 | static_cast<std::uint8_t>(text[i]);
  }
  return key;
}

[[gnu::noinline]] void SelectGraphicRendition(std::string_view sequence) {
  if (sequence.size() > kLongestKeptRendition) {
    TakeColours(Apply(GraphicRenditionEffect(sequence), ansi.colours));
    return;
  }
  const RenditionKey key = KeyOf(sequence);
  constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15;  // odd: every bit moves the top ones
  auto& place = kept_renditions[((key.head ^ key.tail * 3 ^ key.size) * kSpread) >> (64 - kKeptRenditionPlaceBits)];
  KeptRendition& kept = place[0];
  if (!(kept.key == key)) {
    if (place[1].key == key) {
      std::swap(place[0], place[1]);
    } else {
      place[1] = place[0];
      kept = {key, GraphicRenditionEffect(sequence)};
    }
  }
  TakeColours(Apply(kept.effect, ansi.colours));
}

[[gnu::noinline]] void MoveCursor(std::string_view sequence, char final_letter) {
  int n = sequence.size() >= 2 && sequence[1] == final_letter ? 1 : ParameterAt(sequence, 1);
  if (n == 0) return;
  int column = ScreenWhereX();
  int row = ScreenWhereY();
  switch (final_letter) {
    case 'A':
      row = row - n < 1 ? 1 : row - n;
      break;
    case 'B':
      if (row + n > kScreenRows) return;
      row += n;
      break;
    case 'C':
      if (column + n > kScreenColumns) return;
      column += n;
      break;
    default:  // 'D'
      column = column - n < 1 ? 1 : column - n;
      break;
  }
  ScreenGotoXY(column, row);
}

[[gnu::noinline]] void PositionCursor(std::string_view sequence) {
  int row = ParameterAt(sequence, 1);
  if (row == 0) row = 1;
  int column = 1;
  std::size_t semicolon = sequence.find(';');
  if (semicolon != std::string_view::npos) {
    column = ParameterAt(sequence, semicolon + 1);
    if (column == 0) column = 1;
  }
  ScreenGotoXY(column, row);
}

}  // namespace

std::uint8_t ParseAnsiNumber(std::string_view text) {
  // On a failure at some position the characters before it count, and
  // nothing readable is 0; the value is kept in 16 bits, the result in 8.
  // Up to two characters starting with a digit, by far the most common,
  // are read directly.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!text.empty() && text.size() <= 2 && digit(text[0])) {
    int value = text[0] - '0';
    if (text.size() == 2 && digit(text[1])) value = value * 10 + (text[1] - '0');
    return static_cast<std::uint8_t>(value);
  }
  const DecimalPrefix number = ReadDecimal(text);
  if (!number.any_digit) return 0;
  std::uint64_t value = number.magnitude & 0xFFFF;
  if (number.negative) value = (0x10000 - value) & 0xFFFF;
  return static_cast<std::uint8_t>(value & 0xFF);
}

void AnsiInterpret(std::string_view sequence) {
  sequence = sequence.substr(0, kMaxSequence);
  if (sequence.empty()) return;
  char final_letter = sequence.back();
  switch (final_letter) {
    case 'm':
      SelectGraphicRendition(sequence);
      break;
    case 'J':
      ScreenClear();
      break;
    case 'K':
      ScreenClearToEol();
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MoveCursor(sequence, final_letter);
      break;
    case 'H':
    case 'f':
      PositionCursor(sequence);
      break;
    case 's':
      ansi.saved_column = static_cast<std::uint8_t>(ScreenWhereX());
      ansi.saved_row = static_cast<std::uint8_t>(ScreenWhereY());
      break;
    case 'u':
      ScreenGotoXY(ansi.saved_column, ansi.saved_row);
      break;
    default:
      break;
  }
}

AnsiRendition AnsiRenditionOf(std::string_view sequence) {
  const GraphicEffect effect = GraphicRenditionEffect(sequence.substr(0, kMaxSequence));
  AnsiRendition rendition{effect.keep, effect.set, effect.bright};
  if (effect.keep == 0 && effect.bright == 0) {
    const TakenColours taken = Taken(effect.set);
    rendition.fixed = true;
    rendition.colours_after = taken.colours;
    rendition.attribute_after = taken.attribute;
  }
  return rendition;
}

void AnsiApplyRendition(const AnsiRendition& rendition) {
  if (rendition.fixed) {
    ansi.colours = rendition.colours_after;
    ScreenSetTextAttr(rendition.attribute_after);
    return;
  }
  TakeColours(Apply(GraphicEffect{rendition.keep, rendition.set, rendition.bright}, ansi.colours));
}

void ResetAnsiState() { ansi = AnsiState{}; }
