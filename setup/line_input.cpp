#include "setup/line_input.h"

#include "platform/dos/ascii.h"
#include "platform/console/screen.h"
#include "setup/keys.h"

namespace {

constexpr std::uint8_t kFirstPrintable = 32;

// The line being edited and where it sits on the screen.
struct LineEdit {
  std::string text;
  std::size_t cursor = 0;     // index into text
  int start_cell = 0;         // screen cell of the first character, row-major from 0
};

void PlaceCursor(const LineEdit& line, std::size_t index) {
  const int cell = line.start_cell + static_cast<int>(index);
  ScreenGotoXY(cell % kScreenColumns + 1, cell / kScreenColumns + 1);
}

// Writes the text from `from` to its end, then `blanks` spaces over what a
// shorter text left behind, and puts the cursor back at the edit point.
void RedrawFrom(const LineEdit& line, std::size_t from, int blanks) {
  PlaceCursor(line, from);
  for (std::size_t i = from; i < line.text.size(); ++i) ScreenWriteChar(static_cast<std::uint8_t>(line.text[i]));
  for (int i = 0; i < blanks; ++i) ScreenWriteChar(' ');
  PlaceCursor(line, line.cursor);
}

void EditExtendedKey(LineEdit& line, std::uint8_t scan_code) {
  switch (scan_code) {
    case kScanLeft:
      if (line.cursor > 0) --line.cursor;
      break;
    case kScanRight:
      if (line.cursor < line.text.size()) ++line.cursor;
      break;
    case kScanHome:
      line.cursor = 0;
      break;
    case kScanEnd:
      line.cursor = line.text.size();
      break;
    case kScanDel:
      if (line.cursor < line.text.size()) {
        line.text.erase(line.cursor, 1);
        RedrawFrom(line, line.cursor, 1);
      }
      return;
    default:
      return;  // function keys and the like do nothing in a line
  }
  PlaceCursor(line, line.cursor);
}

}  // namespace

std::string ReadLineInput(std::size_t capacity) {
  LineEdit line;
  line.start_cell = (ScreenWhereY() - 1) * kScreenColumns + (ScreenWhereX() - 1);
  for (;;) {
    const std::uint8_t key = SetupReadKey();
    if (key == kExtendedKeyPrefix) {
      EditExtendedKey(line, SetupReadKey());
    } else if (key == kCarriageReturn) {
      break;
    } else if (key == kBackspace) {
      if (line.cursor > 0) {
        --line.cursor;
        line.text.erase(line.cursor, 1);
        RedrawFrom(line, line.cursor, 1);
      }
    } else if (key >= kFirstPrintable && line.text.size() < capacity) {
      line.text.insert(line.cursor, 1, static_cast<char>(key));
      ++line.cursor;
      RedrawFrom(line, line.cursor - 1, 0);
    }
    // Other control characters, and characters beyond the capacity, are dropped.
  }
  PlaceCursor(line, line.text.size());
  ScreenWriteChar('\r');
  ScreenWriteChar('\n');
  return line.text;
}
