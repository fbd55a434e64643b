#include "terminal/status_line.h"

#include "localscreen/direct_video.h"
#include "platform/console/colours.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"
#include "terminal/output.h"

bool StatusLineShown = false;
std::uint8_t StatusPage = 1;
std::array<PStr<78>, 11> StatusTemplates24;
std::array<PStr<78>, 11> StatusTemplates25;

void ResetStatusLine() {
  StatusLineShown = false;
  StatusPage = 1;
  for (auto& row : StatusTemplates24) row = "";
  for (auto& row : StatusTemplates25) row = "";
}

namespace {

constexpr std::size_t kTemplateWidth = 78;
constexpr int kTemplateColumn = 2;
constexpr int kNameAndLocationRoom = 50;
constexpr int kProgramNameWidth = 20;
constexpr std::uint8_t kTimePage = 3;

struct PlaceholderValues {
  std::string baud;
  std::string time_left;
  std::string security;
  std::string ansi;
  std::string clock;
};

std::string Fit(std::string_view text, int width) { return LeftText(PadRight(text, width), width); }

PlaceholderValues CurrentPlaceholderValues() {
  PlaceholderValues values;
  values.baud = Fit(FirstWords(ProperCase(CallerInfo.BaudText), 1) + " Bps", 10);
  values.time_left = Fit(IntText(CallerInfo.TimeLeft) + " Min", 8);
  values.security = Fit(IntText(static_cast<std::uint16_t>(CallerInfo.SecurityLevel)), 5);
  values.ansi = CallerInfo.AnsiGraphics ? "[ANSI]" : "      ";
  values.clock = TimeText().substr(0, 5);
  return values;
}

const std::string* PlaceholderValue(char letter, const PlaceholderValues& values) {
  switch (letter) {
    case 'B': return &values.baud;
    case 'R': return &values.time_left;
    case 'S': return &values.security;
    case 'A': return &values.ansi;
    case 'C': return &values.clock;
    default: return nullptr;
  }
}

std::string Expand(std::string_view text, const PlaceholderValues& values) {
  // Each pass removes one "~" (no value holds "~" before a capital: the
  // speed word is proper-cased), so the passes end; the bound only guards.
  std::string result(text.substr(0, kTemplateWidth));
  constexpr int kMaxPasses = 256;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::size_t tilde = result.find('~');
    if (tilde == std::string::npos) break;
    const std::string* value = tilde + 1 < result.size() ? PlaceholderValue(result[tilde + 1], values) : nullptr;
    if (value) {
      result.replace(tilde, 2, *value);
      if (result.size() > kTemplateWidth) result.resize(kTemplateWidth);
    } else {
      result[tilde] = '?';
    }
  }
  return result;
}

void RebuildTimePage() {
  StatusTemplates24[kTimePage] = "Program started on: " + CallerInfo.StartDate.Str() + " at " +
                                 CallerInfo.StartTime.Str().substr(0, 5) + "   Current Time : ~C   ~R Left";
  StatusTemplates25[kTimePage] = "Flags:  A:[" + CallerInfo.FlagsA.Str() + "]  B:[" + CallerInfo.FlagsB.Str() +
                                 "]  C:[" + CallerInfo.FlagsC.Str() + "]  D:[" + CallerInfo.FlagsD.Str() +
                                 "]   [Snoop " + (Snoop ? "ON" : "OFF") + "]";
}

}  // namespace

std::string ExpandStatusTemplate(std::string_view text) { return Expand(text, CurrentPlaceholderValues()); }

void BuildStatusTemplates() {
  std::string user = CallerInfo.UserName.Str();
  std::string location = CallerInfo.Location.Str();
  int spaces = kNameAndLocationRoom - static_cast<int>(location.size()) - static_cast<int>(user.size());
  StatusTemplates24[1] = ProperCase(user) + " of " + ProperCase(location) + " at ~B" +
                         (spaces > 0 ? RepeatChar(' ', spaces) : std::string()) + "[Line " +
                         CallerInfo.NodeText.Str() + "]";
  StatusTemplates25[1] = "Security: ~S  Time : ~R     ~A              " +
                         PadLeft(TrimRight(LeftText(CallerInfo.ProgramName, kProgramNameWidth)), kProgramNameWidth);
  StatusTemplates24[2] = "BBS Name:   " + ProperCase(CallerInfo.BbsName);
  StatusTemplates25[2] = "Sysop Name: " + ProperCase(CallerInfo.SysopName);
}

void UpdateStatusLine() {
  // The cursor is noted once it is above the status line, so that putting
  // it back never leaves it inside rows 24 and 25.
  while (ScreenWhereY() > kLastTextRow) KeepAboveStatusLine();
  int column = ScreenWhereX();
  int row = ScreenWhereY();
  FillBox(1, kStatusFirstRow, kScreenColumns, kStatusSecondRow, kBlack, kLightGrey);
  PlaceholderValues values = CurrentPlaceholderValues();
  RebuildTimePage();
  std::string first;
  std::string second;
  if (StatusPage >= 1 && StatusPage <= kStatusPageCount) {
    first = Expand(StatusTemplates24[StatusPage], values);
    second = Expand(StatusTemplates25[StatusPage], values);
  }
  WriteAttrText(kTemplateColumn, kStatusFirstRow, kStatusAttribute, first);
  WriteAttrText(kTemplateColumn, kStatusSecondRow, kStatusAttribute, second);
  ScreenGotoXY(column, row);
}

void SelectStatusPage(std::uint8_t page) {
  if (!StatusLineShown) StatusLineShown = true;
  StatusPage = page;
  if (page == kStatusPageOff) {
    StatusLineShown = false;
    int column = ScreenWhereX();
    int row = ScreenWhereY();
    for (int status_row : {kStatusFirstRow, kStatusSecondRow}) {
      ScreenGotoXY(1, status_row);
      ScreenClearToEol();
    }
    ScreenGotoXY(column, row);
  }
  if (StatusLineShown) UpdateStatusLine();
}

void KeepAboveStatusLine() {
  if (ScreenWhereY() <= kLastTextRow) return;
  int column = ScreenWhereX();
  ScrollRegion(1, 1, kScreenColumns, kLastTextRow);
  ScreenGotoXY(column, kLastTextRow);
}
