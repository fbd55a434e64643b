#include "setup/frame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "localscreen/direct_video.h"
#include "platform/process/clock.h"
#include "platform/console/colours.h"
#include "platform/console/console.h"
#include "platform/console/screen.h"

namespace {

// The glyphs the banner loads when the console can draw them.
constexpr char32_t kCopyrightSign = U'\u00A9';
constexpr char32_t kRaisedT = U'\u1D40';
constexpr char32_t kRaisedM = U'\u1D39';
constexpr std::uint8_t kTrademarkT = 145;
constexpr std::uint8_t kTrademarkM = 146;

const std::array<const char*, 12> kMonthNames = {"Januari", "Februari", "Maart",     "April",
                                                 "Mei",     "Juni",     "Juli",      "Augustus",
                                                 "September", "Oktober", "November", "December"};

struct SavedScreen {
  std::vector<std::uint8_t> cells;
  int cursor_column = 1;
  int cursor_row = 1;
};

std::map<int, SavedScreen> saved_screens;
bool glyphs_loaded = false;

std::string TwoDigits(int value) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// One run of equal characters of the frame.
void FrameRun(int column, int row, std::uint8_t colour, char c, int count) {
  WriteAt(column, row, colour, kBlack, std::string(static_cast<std::size_t>(count), c));
}

// "HH:MM:SS" of a clock reading.
std::string ClockText(const DosDateTime& time) {
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

}  // namespace

void DrawFrame() {
  // Top left: an outer hook in light red, an inner one in light blue.
  FrameRun(2, 3, kLightRed, kBoxHorizontal, 3);
  FrameRun(5, 3, kLightRed, kBoxUpLeft, 1);
  FrameRun(5, 2, kLightRed, kBoxVertical, 1);
  FrameRun(2, 4, kLightBlue, kBoxHorizontal, 4);
  for (int row : {2, 3, 5}) FrameRun(6, row, kLightBlue, kBoxVertical, 1);
  FrameRun(6, 4, kLightBlue, kBoxVerticalLeft, 1);
  FrameRun(6, 6, kLightBlue, kBoxUpRight, 1);
  // The rule joining the two top corners.
  FrameRun(7, 6, kLightBlue, kBoxHorizontal, 63);
  // Bottom left.
  FrameRun(2, 22, kLightRed, kBoxHorizontal, 3);
  FrameRun(5, 22, kLightRed, kBoxDownLeft, 1);
  FrameRun(5, 23, kLightRed, kBoxVertical, 1);
  FrameRun(2, 21, kLightBlue, kBoxHorizontal, 4);
  FrameRun(6, 21, kLightBlue, kBoxDownLeft, 1);
  for (int row : {22, 23}) FrameRun(6, row, kLightBlue, kBoxVertical, 1);
  // Top right.
  FrameRun(72, 3, kLightRed, kBoxHorizontal, 3);
  FrameRun(71, 2, kLightRed, kBoxVertical, 1);
  FrameRun(71, 3, kLightRed, kBoxUpRight, 1);
  FrameRun(71, 4, kLightBlue, kBoxHorizontal, 4);
  for (int row : {2, 3, 5}) FrameRun(70, row, kLightBlue, kBoxVertical, 1);
  FrameRun(70, 4, kLightBlue, kBoxVerticalRight, 1);
  FrameRun(70, 6, kLightBlue, kBoxUpLeft, 1);
  // Bottom right.
  FrameRun(72, 22, kLightRed, kBoxHorizontal, 3);
  FrameRun(71, 22, kLightRed, kBoxDownRight, 1);
  FrameRun(71, 23, kLightRed, kBoxVertical, 1);
  FrameRun(71, 21, kLightBlue, kBoxHorizontal, 4);
  FrameRun(70, 21, kLightBlue, kBoxDownRight, 1);
  for (int row : {22, 23}) FrameRun(70, row, kLightBlue, kBoxVertical, 1);
}

void DrawBanner() {
  // The glyph test, made anew with every banner: a console that draws the
  // loaded glyphs shows the mark with its own sign.
  glyphs_loaded = ConsoleCanDrawGlyphs();
  if (glyphs_loaded) {
    ConsoleSetGlyph(static_cast<std::uint8_t>(kCopyrightChar), kCopyrightSign);
    ConsoleSetGlyph(kTrademarkT, kRaisedT);
    ConsoleSetGlyph(kTrademarkM, kRaisedM);
  }
  std::string mark(kMarkTextStart);
  if (glyphs_loaded) {
    mark += kCopyrightChar;
  } else {
    mark += kMarkSignFallback;
  }
  WriteAt(23, 24, kDarkGrey, kBlack, mark);
  WriteAt(15, 4, kCyan, kBlack, "Tijd is nu:");
  WriteAt(27, 4, kCyan, kBlack, TimeNowText());
  WriteAt(38, 4, kCyan, kBlack, "Datum:");
  WriteAt(45, 4, kCyan, kBlack, DateNowText());
  WriteAt(21, 2, kGreen, kBlack, std::string(kBannerTitle) + kVersionSuffixChar);
}

bool BannerGlyphsLoaded() { return glyphs_loaded; }

std::string TimeNowText() { return ClockText(DosNow()); }

std::string TimeOfDayText(int ms_of_day) { return ClockText(TimeAtMsOfDay(ms_of_day)); }

std::string DateNowText() {
  const DosDateTime now = DosNow();
  char year[8] = {};
  std::snprintf(year, sizeof year, "%04d", now.year % 10000);
  return TwoDigits(now.day) + " " + kMonthNames.at(static_cast<std::size_t>(now.month - 1)) + " " + year;
}

void SaveScreen(int slot) {
  SavedScreen saved;
  saved.cursor_column = ScreenWhereX();
  saved.cursor_row = ScreenWhereY();
  saved.cells.assign(VideoBase(), VideoBase() + kScreenBytes);
  saved_screens[slot] = std::move(saved);
}

void RestoreScreen(int slot) {
  auto found = saved_screens.find(slot);
  if (found == saved_screens.end()) {
    throw std::logic_error("RestoreScreen of slot " + std::to_string(slot) + " that holds no screen");
  }
  std::copy(found->second.cells.begin(), found->second.cells.end(), VideoBase());
  ScreenMarkChanged();
  ScreenGotoXY(found->second.cursor_column, found->second.cursor_row);
  saved_screens.erase(found);
}
