// A screen file with its control, field and colour codes, shown to a caller
// on a socket pair who answers every wait and page prompt with Enter. The
// first byte chooses colour, paging, ANSI and the status line; the rest is
// the file. The cursor stays on the screen, and above the status line
// while that is shown.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/console/screen.h"
#include "session/caller_info.h"
#include "session/exitinfo_record.h"
#include "terminal/show_file.h"
#include "terminal/status_line.h"

namespace {

constexpr std::uint8_t kWaitEnter = 0x01;
constexpr std::size_t kEnterLimit = 8192;
constexpr std::uint8_t kPromptColour = 14;
constexpr std::uint8_t kShortPage = 5;
constexpr std::uint8_t kLongPage = 24;

// A caller record with something in every field the codes show.
std::string SampleExitInfo() {
  std::string record(ExitInfoRecord::kSize, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('A' + i % 26);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz_support::ResetDoor();
  const std::uint8_t options = data[0];
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  fuzz_support::ClearScratch();
  fuzz_support::WriteScratchFile("exitinfo.bbs", SampleExitInfo());
  fuzz_support::WriteScratchFile("SCREEN.ANS", file);
  fuzz_support::WriteScratchFile("SCREEN.ASC", file);

  fuzz_support::Caller caller;
  CallerInfo.AnsiGraphics = (options & 0x01) != 0;
  CallerInfo.PageLength = options & 0x02 ? kShortPage : kLongPage;
  if (options & 0x04) {
    BuildStatusTemplates();
    SelectStatusPage(1);
  }
  // One Enter for every wait code and every page, with some to spare.
  const std::size_t waits = static_cast<std::size_t>(std::count(file.begin(), file.end(), kWaitEnter));
  const std::size_t lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
  caller.Type(std::string(std::min(waits + lines + 2, kEnterLimit), '\r'));

  const std::uint8_t colour = static_cast<std::uint8_t>((options >> 3) & 0x0F);
  const std::uint8_t pause_mode = static_cast<std::uint8_t>((options >> 6) & 0x03);
  const bool returned = fuzz_support::RunsToTheEnd([&] { ShowFile(colour, pause_mode, kPromptColour, "SCREEN", ""); });

  fuzz_support::Expect(ScreenWhereX() >= 1 && ScreenWhereX() <= kScreenColumns, "cursor column off the screen");
  fuzz_support::Expect(ScreenWhereY() >= 1 && ScreenWhereY() <= kScreenRows, "cursor row off the screen");
  if (returned && StatusLineShown) {
    fuzz_support::Expect(ScreenWhereY() <= kLastTextRow, "cursor inside the status line");
  }
  caller.Discard();
  return 0;
}
