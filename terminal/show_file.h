// Shows a screen file with its control and field codes, optionally paged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shows `name` from `directory` (empty: the current one) on both screens.
// colour 1..15 sets the text colour first; pause mode 1 pages with
// "---PAUSED---", 2 with "More? (Y,n) "; prompt colour 0 never pages.
void ShowFile(std::uint8_t colour, std::uint8_t pause_mode, std::uint8_t prompt_colour,
              std::string_view name, std::string_view directory);
// A non-empty directory that does not end in a separator gets "\".
std::string AddBackslash(std::string_view directory);

// What ShowFile shows the caller in place of a screen it cannot open.
void ShowFileMissing(std::string_view full_name);
// The name ShowFile opens: extension chosen, directory in front, upper case.
std::string ShowFileName(std::string_view name, std::string_view directory);
// The text a ^F or ^K field code prints for `letter`; "N/A" when unknown.
std::string FieldCodeText(std::uint8_t letter);
std::string ControlKCodeText(std::uint8_t letter);

// One thing a screen-file line asks for, in the order the line asks for it.
// Every character of the line ends with a text piece (empty after most
// codes), which ShowFile sends and then keeps the cursor above the status
// line; the other pieces are what a code does before that.
struct ScreenPiece {
  enum class Kind : std::uint8_t {
    kPlain,           // characters that are only text; ShowFile may cut them where the cursor wraps
    kText,            // a text sent as one unit (also empty)
    kFieldF,          // the ^F field text for `letter`, sent as one unit
    kFieldK,          // the ^K field text for `letter`, sent as one unit
    kEscapeSequence,  // an escape sequence, sent whole before the character's text piece
    kWaitEnter,       // wait until the caller presses Enter
    kClear,           // clear the screen
    kDelay,           // wait one second
    kPagingOn,
    kPagingOff,
    kColour,          // set the colour to background, foreground, blink
  };
  Kind kind = Kind::kText;
  std::string_view text{};    // kPlain, kText, kEscapeSequence
  std::uint8_t letter = 0;    // kFieldF, kFieldK
  bool line_end = false;      // kPlain, kText, kFieldF, kFieldK: the line ends with this piece
  bool controls = false;      // kPlain: a bell, backspace or carriage return is among the characters
  std::uint8_t background = 0;  // kColour
  std::uint8_t foreground = 0;
  std::uint8_t blink = 0;

  bool operator==(const ScreenPiece&) const = default;
};

// The pieces of one line of a screen file (without its line end; an empty
// line gives one empty text piece with the line end). The texts point into
// `line` or at constants, so `line` must outlive the pieces. Pure: reads no
// state and sends nothing.
std::vector<ScreenPiece> DecodeScreenLine(std::string_view line);
// The same into `pieces` (cleared first), to reuse its room line by line.
void DecodeScreenLine(std::string_view line, std::vector<ScreenPiece>& pieces);

// On (the default), a run of plain characters of a line goes out as one
// piece; off, every character goes as a piece of its own. Both give the
// same bytes and the same local screen; tests compare them.
void SetShowFileRuns(bool on);
