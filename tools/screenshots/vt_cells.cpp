// Plays a recorded terminal output through a terminal emulator (libvterm)
// and prints the screen it leaves, one cell per line:
//   row column codepoint foreground background
// (rows and columns from 0, codepoint in hex, colours as RRGGBB), for the
// picture renderer beside this file. Usage: vt_cells ROWS COLUMNS < output
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// A cell's colour as RRGGBB, palette colours looked up in the screen's palette.
unsigned Rgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (static_cast<unsigned>(colour.rgb.red) << 16) | (static_cast<unsigned>(colour.rgb.green) << 8) |
         colour.rgb.blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vt_cells ROWS COLUMNS < output\n";
    return 64;
  }
  const int rows = std::atoi(argv[1]);
  const int columns = std::atoi(argv[2]);
  const std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
  vterm_input_write(vt, bytes.data(), bytes.size());

  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      VTermColor foreground = cell.fg;
      VTermColor background = cell.bg;
      if (cell.attrs.reverse) std::swap(foreground, background);
      std::printf("%d %d %x %06x %06x\n", row, column, cell.chars[0] ? cell.chars[0] : ' ', Rgb(screen, foreground),
                  Rgb(screen, background));
    }
  }
  vterm_free(vt);
  return 0;
}
