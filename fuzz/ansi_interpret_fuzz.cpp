// The local ANSI interpreter: every piece between two ESC bytes as one
// sequence, then the whole input as outgoing text shown locally. The cursor
// never leaves the 80 x 25 screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "localscreen/ansi_interpret.h"
#include "platform/console/screen.h"
#include "terminal/output.h"

namespace {

constexpr char kEsc = 0x1B;

void ExpectCursorOnScreen() {
  fuzz_support::Expect(ScreenWhereX() >= 1 && ScreenWhereX() <= kScreenColumns, "cursor column off the screen");
  fuzz_support::Expect(ScreenWhereY() >= 1 && ScreenWhereY() <= kScreenRows, "cursor row off the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::ResetDoor();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find(kEsc, start);
    if (end == std::string_view::npos) end = input.size();
    AnsiInterpret(input.substr(start, end - start));
    ExpectCursorOnScreen();
    ParseAnsiNumber(input.substr(start, end - start));
    start = end + 1;
  }

  ScreenReset();
  ResetAnsiState();
  ShowLocalText(input);
  ExpectCursorOnScreen();
  return 0;
}
