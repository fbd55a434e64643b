// A terminal emulator that is not ours, fed the bytes a program sent, so a
// test reads back the screen a caller or the sysop would see. The one
// wrapper of the emulator library every test uses.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

namespace testing_support {

class VtScreen {
 public:
  struct Options {
    bool utf8 = true;             // the bytes are UTF-8, else one byte a character
    bool alternate_screen = true;  // honour the switch to the alternate screen
    bool bold_is_bright = false;   // bold shows as the bright colour
  };

  VtScreen(int rows, int columns) : VtScreen(rows, columns, Options{}) {}
  VtScreen(int rows, int columns, Options options) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, options.utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    if (options.alternate_screen) vterm_screen_enable_altscreen(screen_, 1);
    if (options.bold_is_bright) vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtScreen() { vterm_free(vt_); }
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  void Feed(const char* bytes, std::size_t size) { vterm_input_write(vt_, bytes, size); }
  void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }
  void Reset() { vterm_screen_reset(screen_, 1); }

  // Row and column are 1-based.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // The character shown at a cell; 0 for a cell never written or erased.
  std::uint32_t Char(int row, int column) const { return Cell(row, column).chars[0]; }
  // The cursor, 0-based as the emulator keeps it.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // Palette indexes of a cell's colours; -1 for a colour given otherwise.
  int Foreground(int row, int column) const { return ForegroundIndex(Cell(row, column)); }
  int Background(int row, int column) const { return BackgroundIndex(Cell(row, column)); }
  static int ForegroundIndex(const VTermScreenCell& cell) {
    return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
  }
  static int BackgroundIndex(const VTermScreenCell& cell) {
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
  }

  // `length` cells from a row and column, one byte each (for a screen fed
  // one byte a character), a blank for an empty cell.
  std::string Text(int row, int column, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t c = Char(row, column + static_cast<int>(i));
      text += c == 0 ? ' ' : static_cast<char>(c);
    }
    return text;
  }
  // A whole row as UTF-8, a blank for an empty cell.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
      const std::uint32_t c = Char(row, column) == 0 ? U' ' : Char(row, column);
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return text;
  }

 private:
  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace testing_support
