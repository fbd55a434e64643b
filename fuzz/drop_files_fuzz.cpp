// The drop files as a BBS leaves them, then every page of the sysop's
// status line drawn from what they hold. The input is DORINFO1.DEF up to
// its first NUL byte and EXITINFO.BBS after it. Drawing a page touches only
// the two status rows and leaves the cursor where it was.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/console/screen.h"
#include "runtime/drop_files.h"
#include "session/caller_info.h"
#include "terminal/status_line.h"

namespace {

constexpr std::size_t kStatusTextWidth = 78;
constexpr std::size_t kTextRowBytes = static_cast<std::size_t>(kLastTextRow) * kScreenColumns * 2;

void DrawEveryPage() {
  ScreenGotoXY(17, 9);
  ScreenWrite("text above the status line");
  std::array<std::uint8_t, kTextRowBytes> above{};
  std::memcpy(above.data(), VideoBase(), above.size());
  const int column = ScreenWhereX();
  const int row = ScreenWhereY();
  for (std::uint8_t page = 1; page <= kStatusPageCount; ++page) {
    SelectStatusPage(page);
    UpdateStatusLine();
    fuzz_support::Expect(std::memcmp(above.data(), VideoBase(), above.size()) == 0,
                         "the status line wrote above its rows");
    fuzz_support::Expect(ScreenWhereX() == column && ScreenWhereY() == row, "the status line moved the cursor");
    fuzz_support::Expect(ExpandStatusTemplate(StatusTemplates24[page].View()).size() <= kStatusTextWidth,
                         "status text longer than its row");
    fuzz_support::Expect(ExpandStatusTemplate(StatusTemplates25[page].View()).size() <= kStatusTextWidth,
                         "status text longer than its row");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::ResetDoor();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = std::min(input.find('\0'), input.size());

  fuzz_support::ClearScratch();
  fuzz_support::WriteScratchFile("DORINFO1.DEF", input.substr(0, nul));
  if (nul < input.size()) fuzz_support::WriteScratchFile("EXITINFO.BBS", input.substr(nul + 1));
  CallerInfo.DorinfoFileName = "DORINFO1.DEF";
  CallerInfo.UseExitInfo = true;

  if (!fuzz_support::RunsToTheEnd([] { GetDorinfo(); })) return 0;
  fuzz_support::RunsToTheEnd(DrawEveryPage);
  return 0;
}
