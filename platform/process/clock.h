// The local wall clock, with hundredths, behind one small interface so that
// tests can set the time. Delays go through the same interface.
#pragma once

#include <chrono>
#include <cstdint>

struct DosDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime Now() = 0;
  virtual void SleepMs(unsigned delay_ms) = 0;
};

// The clock in force: the system clock unless a test installed another.
Clock& GetClock();
// Installs a clock; nullptr goes back to the system clock.
void SetClock(Clock* clock);

inline DosDateTime DosNow() { return GetClock().Now(); }

// Time of day arithmetic on a clock reading, the one place for it.
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kMsPerDay = kSecondsPerDay * 1000;
// Seconds since midnight, 0 .. 86399.
constexpr int SecondOfDay(const DosDateTime& now) { return (now.hour * 60 + now.minute) * 60 + now.second; }
// Milliseconds since midnight, to the hundredth the clock gives.
constexpr int MsOfDay(const DosDateTime& now) { return SecondOfDay(now) * 1000 + now.hundredths * 10; }
// The hour, minute, second and hundredths of a time of day in milliseconds
// (0 .. kMsPerDay - 1); the date is left as it is by default.
constexpr DosDateTime TimeAtMsOfDay(int ms_of_day) {
  const int second_of_day = ms_of_day / 1000;
  DosDateTime time;
  time.hour = second_of_day / 3600 % 24;
  time.minute = second_of_day / 60 % 60;
  time.second = second_of_day % 60;
  time.hundredths = ms_of_day % 1000 / 10;
  return time;
}
// The time of day `delay_ms` after another (before it when negative), past
// midnight into the next day.
constexpr int MsOfDayAfter(int ms_of_day, int delay_ms) {
  return ((ms_of_day + delay_ms) % kMsPerDay + kMsPerDay) % kMsPerDay;
}
// Milliseconds from one time of day to the next one that is `later_ms`,
// past midnight when `later_ms` is smaller.
constexpr int MsOfDaySince(int earlier_ms, int later_ms) {
  const int since_ms = later_ms - earlier_ms;
  return since_ms < 0 ? since_ms + kMsPerDay : since_ms;
}
// Milliseconds from a time of day to the next whole multiple of `step_ms`
// (1 .. step_ms).
constexpr int MsToNextStep(int ms_of_day, int step_ms) { return step_ms - ms_of_day % step_ms; }
// Milliseconds until the clock's next whole second; at least 1.
constexpr int MsToNextSecond(const DosDateTime& now) {
  const int ms = 1000 - now.hundredths * 10;
  return ms > 1 ? ms : 1;
}

// Milliseconds of a coarse monotonic clock (a few milliseconds of
// resolution, no system call): for rates such as how often the line is
// serviced, never for the time of day. Not set by tests.
std::uint64_t MonotonicMs();
inline void DosSleepMs(unsigned delay_ms) { GetClock().SleepMs(delay_ms); }

// What is left of a wait's deadline on the steady clock, in milliseconds
// for poll(); 0 once it has passed. Not set by tests either.
int MsLeftUntil(std::chrono::steady_clock::time_point deadline);

// A clock that stands still until told; sleeping advances it at once.
class ManualClock : public Clock {
 public:
  explicit ManualClock(DosDateTime start = {}) : now_(start) {}
  DosDateTime Now() override { return now_; }
  void SleepMs(unsigned delay_ms) override {
    slept_ms_ += delay_ms;
    AdvanceMs(delay_ms);
  }
  void Set(DosDateTime now) { now_ = now; }
  void AdvanceMs(std::uint64_t delay_ms);
  std::uint64_t SleptMs() const { return slept_ms_; }

 private:
  DosDateTime now_;
  std::uint64_t slept_ms_ = 0;
};
