// Line input from a caller on a socket pair. The first byte chooses the
// mode, the mask and the place and the second the length; the rest is
// typed, with Enter after it, and read line by line. Every answer is within
// its length and mode, and holds no control characters, and nothing above
// ASCII but letters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/dos/ascii.h"
#include "platform/dos/cp437.h"
#include "platform/console/screen.h"
#include "session/caller_info.h"
#include "terminal/input.h"
#include "terminal/port.h"

namespace {

constexpr int kLongestAnswer = 255;

void ExpectAnswer(const std::string& answer, int mode, int max_length) {
  const auto limit = static_cast<std::size_t>(std::clamp(max_length, 0, kLongestAnswer));
  fuzz_support::Expect(answer.size() <= limit, "an answer longer than asked for");
  for (char c : answer) {
    const auto byte = static_cast<std::uint8_t>(c);
    fuzz_support::Expect(byte != kCarriageReturn && byte != kLineFeed && byte != kBackspace && byte != kCtrlP &&
                             byte != kDelete,
                         "a line end or erase key in the answer");
    fuzz_support::Expect(byte >= 0x20 && byte != kDelete, "a control character in the answer");
    fuzz_support::Expect(byte < 0x80 || Cp437IsLetter(byte), "graphics above ASCII in the answer");
    if (mode == kReadDigitsOnly) fuzz_support::Expect(c >= '0' && c <= '9', "not a digit in a digits answer");
    if (mode == kReadUpperCase) fuzz_support::Expect(!(c >= 'a' && c <= 'z'), "lower case in an upper-case answer");
  }
  fuzz_support::Expect(ScreenWhereX() >= 1 && ScreenWhereX() <= kScreenColumns, "cursor column off the screen");
  fuzz_support::Expect(ScreenWhereY() >= 1 && ScreenWhereY() <= kScreenRows, "cursor row off the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz_support::ResetDoor();
  const int mode = data[0] % 3;
  const int max_length = static_cast<int>(data[1]) - 8;  // a few below zero too
  const std::string mask = data[0] & 0x80 ? "*" : "";
  // Read at a place whose answer may run past the last column.
  const bool at_place = (data[0] & 0x40) != 0;
  std::string typed(reinterpret_cast<const char*>(data + 2), size - 2);
  typed += static_cast<char>(kCarriageReturn);

  fuzz_support::Caller caller;
  caller.Type(typed);
  fuzz_support::RunsToTheEnd([&] {
    do {
      ExpectAnswer(at_place ? DoorReadLineAt(8, 32, mask, mode, max_length) : DoorReadLine(mask, mode, max_length),
                   mode, max_length);
      caller.Discard();
    } while (RemoteCharReady());
  });
  return 0;
}
