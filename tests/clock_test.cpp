#include <gtest/gtest.h>

#include "platform/process/clock.h"

namespace {

constexpr int kLastMsOfDay = kMsPerDay - 1;

TEST(TimeOfDay, AMillisecondOfTheDayIsItsClockReading) {
  struct Case {
    int ms_of_day;
    int hour, minute, second, hundredths;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {999, 0, 0, 0, 99},
      {1000, 0, 0, 1, 0},
      {(13 * 3600 + 5 * 60 + 7) * 1000 + 420, 13, 5, 7, 42},
      {kLastMsOfDay, 23, 59, 59, 99},
  };
  for (const Case& c : cases) {
    const DosDateTime time = TimeAtMsOfDay(c.ms_of_day);
    EXPECT_EQ(time.hour, c.hour) << c.ms_of_day;
    EXPECT_EQ(time.minute, c.minute) << c.ms_of_day;
    EXPECT_EQ(time.second, c.second) << c.ms_of_day;
    EXPECT_EQ(time.hundredths, c.hundredths) << c.ms_of_day;
    EXPECT_EQ(MsOfDay(time), c.ms_of_day / 10 * 10) << c.ms_of_day;
  }
}

TEST(TimeOfDay, StepsGoPastMidnight) {
  struct Case {
    int ms_of_day;
    int delay_ms;
    int after_ms;
  };
  const Case cases[] = {
      {1000, 10, 1010},
      {kLastMsOfDay, 1, 0},
      {kMsPerDay - 5, 10, 5},
      {5, -10, kMsPerDay - 5},
      {0, -kMsPerDay, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsOfDayAfter(c.ms_of_day, c.delay_ms), c.after_ms) << c.ms_of_day << " " << c.delay_ms;
    if (c.delay_ms >= 0 && c.delay_ms < kMsPerDay) {
      EXPECT_EQ(MsOfDaySince(c.ms_of_day, c.after_ms), c.delay_ms) << c.ms_of_day << " " << c.delay_ms;
    }
  }
  EXPECT_EQ(MsOfDaySince(kLastMsOfDay, kLastMsOfDay), 0);
}

TEST(TimeOfDay, TheNextStepIsNeverNow) {
  struct Case {
    int ms_of_day;
    int step_ms;
    int to_next_ms;
  };
  const Case cases[] = {
      {0, 1000, 1000}, {1, 1000, 999}, {999, 1000, 1}, {1250, 250, 250}, {1260, 250, 240}, {kLastMsOfDay, 250, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MsToNextStep(c.ms_of_day, c.step_ms), c.to_next_ms) << c.ms_of_day;
}

}  // namespace
