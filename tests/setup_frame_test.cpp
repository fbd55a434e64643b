// The setup screens' decoration: the frame's cells, the banner's texts, the
// Dutch date and time, WriteAt and the screen save and restore.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "localscreen/direct_video.h"
#include "platform/process/clock.h"
#include "platform/console/screen.h"
#include "setup/frame.h"

namespace {

std::uint8_t CharAt(int column, int row) { return VideoBase()[(row - 1) * 160 + (column - 1) * 2]; }
std::uint8_t AttrAt(int column, int row) { return VideoBase()[(row - 1) * 160 + (column - 1) * 2 + 1]; }

std::string TextAt(int column, int row, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(CharAt(column + static_cast<int>(i), row));
  return text;
}

class SetupScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenReset();
    SetClock(&clock_);
  }
  void TearDown() override { SetClock(nullptr); }
  ManualClock clock_{DosDateTime{2024, 1, 4, 9, 5, 30, 0}};
};

// One run of the frame: `count` equal cells from (column, row) on.
struct FrameRun {
  int column;
  int row;
  int count;
  std::uint8_t character;
  std::uint8_t attribute;
};

constexpr std::uint8_t kRed = 12;
constexpr std::uint8_t kBlue = 9;

const std::vector<FrameRun> kFrameRuns = {
    // top left
    {2, 3, 3, 196, kRed}, {5, 3, 1, 217, kRed}, {5, 2, 1, 179, kRed}, {2, 4, 4, 196, kBlue},
    {6, 2, 1, 179, kBlue}, {6, 3, 1, 179, kBlue}, {6, 5, 1, 179, kBlue}, {6, 4, 1, 180, kBlue},
    {6, 6, 1, 192, kBlue},
    // top rule
    {7, 6, 63, 196, kBlue},
    // bottom left
    {2, 22, 3, 196, kRed}, {5, 22, 1, 191, kRed}, {5, 23, 1, 179, kRed}, {2, 21, 4, 196, kBlue},
    {6, 21, 1, 191, kBlue}, {6, 22, 1, 179, kBlue}, {6, 23, 1, 179, kBlue},
    // top right
    {72, 3, 3, 196, kRed}, {71, 2, 1, 179, kRed}, {71, 3, 1, 192, kRed}, {71, 4, 4, 196, kBlue},
    {70, 2, 1, 179, kBlue}, {70, 3, 1, 179, kBlue}, {70, 5, 1, 179, kBlue}, {70, 4, 1, 195, kBlue},
    {70, 6, 1, 217, kBlue},
    // bottom right
    {72, 22, 3, 196, kRed}, {71, 22, 1, 218, kRed}, {71, 23, 1, 179, kRed}, {71, 21, 4, 196, kBlue},
    {70, 21, 1, 218, kBlue}, {70, 22, 1, 179, kBlue}, {70, 23, 1, 179, kBlue},
};

TEST_F(SetupScreenTest, DrawFrameWritesExactlyTheOrnamentCells) {
  ScreenGotoXY(33, 17);
  DrawFrame();
  std::vector<bool> expected(80 * 25, false);
  for (const FrameRun& run : kFrameRuns) {
    for (int i = 0; i < run.count; ++i) {
      const int column = run.column + i;
      SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(run.row));
      EXPECT_EQ(CharAt(column, run.row), run.character);
      EXPECT_EQ(AttrAt(column, run.row), run.attribute);
      expected[(run.row - 1) * 80 + column - 1] = true;
    }
  }
  // Every other cell is still blank light grey on black.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (expected[(row - 1) * 80 + column - 1]) continue;
      ASSERT_EQ(CharAt(column, row), ' ') << column << "," << row;
      ASSERT_EQ(AttrAt(column, row), 0x07) << column << "," << row;
    }
  }
  EXPECT_EQ(ScreenWhereX(), 33);
  EXPECT_EQ(ScreenWhereY(), 17);
}

TEST_F(SetupScreenTest, DrawBannerShowsTitleTimeDateAndMarkWithoutMovingTheCursor) {
  ScreenGotoXY(5, 7);
  DrawBanner();
  struct BannerText {
    int column;
    int row;
    std::uint8_t attribute;
    std::string text;
  };
  // No console is open here, so the mark's sign is spelled out.
  const std::vector<BannerText> texts = {
      {23, 24, 8, "Tarvel Software Copyright (c)"},
      {15, 4, 3, "Tijd is nu:"},
      {27, 4, 3, "09:05:30"},
      {38, 4, 3, "Datum:"},
      {45, 4, 3, "04 Januari 2024"},
      {21, 2, 2, std::string("Setup voor Dozuvura.exe  V0.68") + static_cast<char>(225)},
  };
  for (const BannerText& expected : texts) {
    SCOPED_TRACE(expected.text);
    EXPECT_EQ(TextAt(expected.column, expected.row, expected.text.size()), expected.text);
    for (std::size_t i = 0; i < expected.text.size(); ++i) {
      EXPECT_EQ(AttrAt(expected.column + static_cast<int>(i), expected.row), expected.attribute);
    }
  }
  EXPECT_FALSE(BannerGlyphsLoaded());
  EXPECT_EQ(TextAt(52, 24, 1), " ");  // nothing after the mark
  EXPECT_EQ(ScreenWhereX(), 5);
  EXPECT_EQ(ScreenWhereY(), 7);
}

TEST_F(SetupScreenTest, DateAndTimeTextsHaveTwoDigitsAndDutchMonths) {
  struct Case {
    DosDateTime now;
    std::string date;
    std::string time;
  };
  const std::vector<Case> cases = {
      {{2024, 1, 4, 0, 0, 0, 0}, "04 Januari 2024", "00:00:00"},
      {{1999, 3, 31, 23, 59, 59, 99}, "31 Maart 1999", "23:59:59"},
      {{2031, 8, 9, 9, 5, 7, 50}, "09 Augustus 2031", "09:05:07"},
      {{2025, 12, 25, 12, 30, 45, 0}, "25 December 2025", "12:30:45"},
  };
  for (const Case& c : cases) {
    clock_.Set(c.now);
    EXPECT_EQ(DateNowText(), c.date);
    EXPECT_EQ(TimeNowText(), c.time);
  }
  const char* months[] = {"Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
                          "Juli",    "Augustus", "September", "Oktober", "November", "December"};
  for (int month = 1; month <= 12; ++month) {
    clock_.Set({2024, month, 1, 0, 0, 0, 0});
    EXPECT_EQ(DateNowText(), std::string("01 ") + months[month - 1] + " 2024");
  }
}

TEST_F(SetupScreenTest, WriteAtWrapsAtColumn80AndStopsAtTheEndOfTheScreen) {
  WriteAt(79, 3, 14, 1, "abc");
  EXPECT_EQ(TextAt(79, 3, 2), "ab");
  EXPECT_EQ(CharAt(1, 4), 'c');
  EXPECT_EQ(AttrAt(1, 4), 0x1E);
  WriteAt(79, 25, 15, 7, "xyz");  // the last cells, and nothing past them
  EXPECT_EQ(TextAt(79, 25, 2), "xy");
  EXPECT_EQ(AttrAt(80, 25), 0x7F);
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);
}

TEST_F(SetupScreenTest, RestoreScreenPutsBackEveryCellAndTheCursor) {
  DrawFrame();
  ScreenGotoXY(48, 9);
  const std::vector<std::uint8_t> before(VideoBase(), VideoBase() + kScreenBytes);
  SaveScreen(1);
  WriteAt(1, 1, 0, 0, std::string(2000, ' '));
  ScreenGotoXY(3, 3);
  RestoreScreen(1);
  EXPECT_EQ(std::vector<std::uint8_t>(VideoBase(), VideoBase() + kScreenBytes), before);
  EXPECT_EQ(ScreenWhereX(), 48);
  EXPECT_EQ(ScreenWhereY(), 9);
  // The slot is released: restoring it again is a fault of the caller.
  EXPECT_THROW(RestoreScreen(1), std::logic_error);
}

}  // namespace
