// The screen-file line decoder on its own: which pieces each line gives, in
// order, codes cut off at the line end and codes that end in other codes
// included.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal/show_file.h"

using Kind = ScreenPiece::Kind;

// GoogleTest calls this by argument-dependent lookup to show a piece in a failure message. It
// therefore has to stand beside ScreenPiece in the global namespace; inside the unnamed namespace
// below, that lookup would not find it and the message would lose this readable form.
void PrintTo(const ScreenPiece& piece, std::ostream* out) {
  // Indexed by the numeric value of the kind, so the names must stay in the order of the
  // enumerators, and a new kind needs its name at the same place.
  static const char* const kNames[] = {"Plain", "Text",  "FieldF", "FieldK",    "Escape",   "WaitEnter",
                                       "Clear", "Delay", "PagingOn", "PagingOff", "Colour"};
  *out << kNames[static_cast<int>(piece.kind)] << "(";
  for (char c : piece.text) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte is compared as unsigned because a plain char may be signed, which would make 0x80
    // and above negative. The hex has no leading zero, so a bell shows as \x7, and std::dec puts
    // the stream back for the numbers printed later.
    if (byte < 0x20 || byte >= 0x7F) {
      *out << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
    } else {
      *out << c;
    }
  }
  if (piece.letter != 0) *out << " letter " << piece.letter;
  if (piece.kind == Kind::kColour) {
    *out << static_cast<int>(piece.background) << "," << static_cast<int>(piece.foreground) << ","
         << static_cast<int>(piece.blink);
  }
  *out << (piece.controls ? " controls" : "") << (piece.line_end ? " +CRLF" : "") << ")";
}

namespace {

// The piece only refers to the characters it is given, so their storage must outlive every
// comparison made with it.
ScreenPiece Plain(std::string_view text, bool end = false) {
  return {.kind = Kind::kPlain, .text = text, .line_end = end};
}
// Plain characters with a bell, backspace or carriage return among them.
ScreenPiece PlainWithControls(std::string_view text, bool end = false) {
  return {.kind = Kind::kPlain, .text = text, .line_end = end, .controls = true};
}
ScreenPiece Text(std::string_view text, bool end = false) {
  return {.kind = Kind::kText, .text = text, .line_end = end};
}
// The empty text piece that closes a code.
ScreenPiece Closed(bool end = false) { return Text("", end); }
ScreenPiece FieldF(char letter, bool end = false) {
  return {.kind = Kind::kFieldF, .letter = static_cast<std::uint8_t>(letter), .line_end = end};
}
ScreenPiece FieldK(char letter, bool end = false) {
  return {.kind = Kind::kFieldK, .letter = static_cast<std::uint8_t>(letter), .line_end = end};
}
// Takes no line-end flag: an escape sequence is always followed by an empty text piece, and that
// one carries the flag when the line stops there.
ScreenPiece Escape(std::string_view sequence) { return {.kind = Kind::kEscapeSequence, .text = sequence}; }
ScreenPiece Do(Kind kind) { return {.kind = kind}; }
ScreenPiece Colour(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink) {
  return {.kind = Kind::kColour, .background = background, .foreground = foreground, .blink = blink};
}

constexpr bool kEnd = true;

// The line is owned here, while the texts in the expected pieces are views, which therefore point
// at string literals or at the constants defined above the table.
struct LineCase {
  const char* what;
  std::string line;
  std::vector<ScreenPiece> pieces;
};

// These two strings must be defined before kLines, which copies them and takes views of them while
// it is initialised; within one source file that happens in order of definition.
const std::string kLongPlain(255, 'w');
const std::string kCarriageReturnInside = std::string(20, 'r') + "\r" + std::string(20, 'r');

// In every row just the last piece has the line end set. Literals such as "\x06" "A" are split
// because a hex escape would otherwise take the A as another digit, and strings holding a NUL give
// their length, since they would stop at it otherwise. In the colour codes "1E" gives background 1
// and foreground 14 (hex E), and "9E" gives the same pair with blink 1.
const LineCase kLines[] = {
    {"an empty line is its line end", "", {Closed(kEnd)}},
    {"plain text is one run", "Hello, world", {Plain("Hello, world", kEnd)}},
    {"other control characters are plain", std::string("a\tb\a\b\r\0c", 8),
     {PlainWithControls(std::string_view("a\tb\a\b\r\0c", 8), kEnd)}},
    {"a tab, a NUL and 0x1F are plain without controls", std::string("a\tb\0\x1f", 5),
     {Plain(std::string_view("a\tb\0\x1f", 5), kEnd)}},
    {"a carriage return alone among long text", kCarriageReturnInside, {PlainWithControls(kCarriageReturnInside, kEnd)}},
    {"a whole line is one run, cut later where it wraps", kLongPlain, {Plain(kLongPlain, kEnd)}},
    {"^A waits for Enter", "ab\x01" "cd", {Plain("ab"), Do(Kind::kWaitEnter), Closed(), Plain("cd", kEnd)}},
    {"^B and ^C print nothing", "\x02\x03", {Closed(), Closed(kEnd)}},
    {"^D turns paging on", "\x04x", {Do(Kind::kPagingOn), Closed(), Plain("x", kEnd)}},
    {"^E turns paging off", "\x05", {Do(Kind::kPagingOff), Closed(kEnd)}},
    {"^L clears the screen", "\x0c\x0c", {Do(Kind::kClear), Closed(), Do(Kind::kClear), Closed(kEnd)}},
    {"^W waits twice", "\x17", {Do(Kind::kDelay), Do(Kind::kDelay), Closed(kEnd)}},
    {"^F and its letter", "\x06" "A", {FieldF('A', kEnd)}},
    {"^F inside a line", "[\x06" "W]", {Plain("["), FieldF('W'), Plain("]", kEnd)}},
    {"^F with a letter not in its table", "\x06?", {FieldF('?', kEnd)}},
    {"^F cut off at the line end", "x\x06", {Plain("x"), Text("N/A", kEnd)}},
    {"^K and its letter", "\x0bO", {FieldK('O', kEnd)}},
    {"^K cut off at the line end", "x\x0b", {Plain("x"), Text("N/A", kEnd)}},
    {"^K colour", "\x0b[1E", {Colour(1, 14, 0), Closed(kEnd)}},
    {"^K colour with blink", "\x0b[9Ex", {Colour(1, 14, 1), Closed(), Plain("x", kEnd)}},
    {"^K colour in lower case sets nothing", "\x0b[1ex", {Closed(), Plain("x", kEnd)}},
    {"^K colour cut off after one digit", "x\x0b[1", {Plain("x"), Closed(kEnd)}},
    {"^K colour cut off before its digits", "\x0b[", {Closed(kEnd)}},
    {"^K prompt 258", "\x0b]258", {Text("Press (RETURN) to continue:", kEnd)}},
    {"^K prompt 497", "\x0b]497!", {Text("***MESSAGE*** from"), Plain("!", kEnd)}},
    {"^K prompt 496", "\x0b]496", {Text("on node", kEnd)}},
    {"^K prompt of another number, past its digits", "\x0b]123x", {Text("N/A"), Plain("x", kEnd)}},
    {"^K prompt cut off", "x\x0b]25", {Plain("x"), Text("N/A", kEnd)}},
    {"an escape sequence goes whole", "\x1b[1;33mHi", {Escape("\x1b[1;33m"), Closed(), Plain("Hi", kEnd)}},
    {"an escape sequence ends at the first final", "\x1b[5;10HX", {Escape("\x1b[5;10H"), Closed(), Plain("X", kEnd)}},
    {"an escape sequence without a final runs to the line end", "x\x1b[1;3",
     {Plain("x"), Escape("\x1b[1;3"), Closed(kEnd)}},
    {"an escape not followed by [ is a text of its own", "\x1bX", {Text("\x1b"), Plain("X", kEnd)}},
    {"an escape at the line end", "x\x1b", {Plain("x"), Text("\x1b", kEnd)}},
    {"^F whose letter is ^K: the ^K code", "\x06\x0b" "A", {FieldK('A', kEnd)}},
    {"^F whose letter is ^W: one wait", "\x06\x17", {Do(Kind::kDelay), Closed(kEnd)}},
    {"^F whose letter starts an escape sequence", "\x06\x1b[0m", {Escape("\x1b[0m"), Closed(kEnd)}},
    {"^K colour ending on a ^W", "\x0b[1\x17", {Do(Kind::kDelay), Closed(kEnd)}},
    {"an escape sequence without a final ending on a ^W", "\x1b[1\x17",
     {Escape("\x1b[1\x17"), Do(Kind::kDelay), Closed(kEnd)}},
};

// Whole vectors are compared, so a missing, extra or reordered piece fails just as a wrong text or
// flag does.
TEST(ScreenLineDecoder, LinesAndTheirPieces) {
  for (const LineCase& c : kLines) EXPECT_EQ(DecodeScreenLine(c.line), c.pieces) << c.what;
}

// Plain runs are found eight characters at a time: a character below the
// space at every place of a line, among characters on both sides of the
// space and of 0x80, is plain or a code just as one by one.
TEST(ScreenLineDecoder, EveryPlaceOfACharacterBelowTheSpace) {
  // Thirteen characters, so the pattern does not repeat in step with groups of eight. The 0x1F
  // among them is itself below the space, yet is plain and sets no controls flag.
  const std::string filler = std::string("\x20\x7f\x80\xff\x21\xa0z\x1f", 8) + std::string("A \xfe\x9f~", 5);
  // The length is needed because the first character is a NUL, at which a bare literal would end
  // as an empty string.
  const std::string plain_lows("\0\a\b\t\r\x1f", 6);
  // Twenty places cover two full groups of eight and a remainder of four.
  for (std::size_t place = 0; place < 20; ++place) {
    // ^B joins the plain characters as the one real code: it prints nothing and gives just the
    // empty closing piece, which splits the run around it.
    for (char low : plain_lows + "\x02") {
      std::string line(20, 'x');
      for (std::size_t n = 0; n < line.size(); ++n) line[n] = filler[n % filler.size()];
      line[place] = low;
      std::vector<ScreenPiece> expected;
      if (low != '\x02') {
        const bool controls = low == '\a' || low == '\b' || low == '\r';
        expected = {controls ? PlainWithControls(line, kEnd) : Plain(line, kEnd)};
      } else {
        // No empty run is expected on either side of the code. At place 0 the line gives the
        // closing piece and 19 plain characters; at place 5 a run of 5, the closing piece and a
        // run of 14; at place 19 a run of 19 and the closing piece, which then carries the line
        // end.
        const std::string_view view(line);
        if (place > 0) expected.push_back(Plain(view.substr(0, place)));
        expected.push_back(Closed(place == line.size() - 1));
        if (place + 1 < line.size()) expected.push_back(Plain(view.substr(place + 1), kEnd));
      }
      EXPECT_EQ(DecodeScreenLine(line), expected) << "place " << place << ", character " << int(low);
    }
  }
}

// An escape sequence's parameters are passed over eight at a time: its
// final letter, a character that is neither a parameter nor a final
// letter, and the line end at every place of a long sequence end it
// just as one by one.
TEST(ScreenLineDecoder, EveryPlaceOfASequencesEnd) {
  const std::string parameters = "0123456789;:<=>?";  // 0x30 to 0x3F, none a final letter
  for (std::size_t length = 0; length < 20; ++length) {
    std::string body;
    for (std::size_t n = 0; n < length; ++n) body += parameters[n % parameters.size()];
    const std::string sequence = "\x1b[" + body + "m";
    const std::string line = sequence + "ZZZZZZZZZZ";  // the final letter also in the middle of eight
    EXPECT_EQ(DecodeScreenLine(line),
              (std::vector<ScreenPiece>{Escape(sequence), Closed(), Plain("ZZZZZZZZZZ", kEnd)}))
        << "final after " << length;
    // Without a final letter the sequence takes everything up to the line end, and the closing
    // piece after it carries the flag.
    const std::string cut = "\x1b[" + body;
    EXPECT_EQ(DecodeScreenLine(cut), (std::vector<ScreenPiece>{Escape(cut), Closed(kEnd)})) << "cut after " << length;
    // None of these ends the sequence, which runs on to the H. The slash (0x2F) and 0x40 lie just
    // outside the parameter range 0x30 to 0x3F, and 0xB0 is the digit 0 with its top bit set.
    for (char other : std::string("x /\x40\x7f\xb0\x1b", 7)) {
      std::string with_other = body;
      // The character goes into the middle of the parameters: with length 9 it has four before it
      // and five after.
      with_other.insert(length / 2, 1, other);
      const std::string other_line = "\x1b[" + with_other + "H!!!!!!!!!!";
      // Taking off the ten exclamation marks leaves the sequence with its H included.
      EXPECT_EQ(DecodeScreenLine(other_line),
                (std::vector<ScreenPiece>{Escape(std::string_view(other_line).substr(0, other_line.size() - 10)),
                                          Closed(), Plain("!!!!!!!!!!", kEnd)}))
          << "character " << int(other) << " after " << length / 2;
    }
  }
}

// The overload that fills a caller's vector must replace what it holds. The first line gives seven
// pieces (clear and its close, two waits and their close, the run "abc", the field), so any left
// over would show beside the single piece of the second.
TEST(ScreenLineDecoder, ReusedPiecesHoldOnlyTheLastLine) {
  std::vector<ScreenPiece> pieces;
  DecodeScreenLine("\x0c\x17" "abc\x06" "A", pieces);
  DecodeScreenLine("x", pieces);
  EXPECT_EQ(pieces, std::vector<ScreenPiece>{Plain("x", kEnd)});
}

}  // namespace
