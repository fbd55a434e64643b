// The local wall clock, with hundredths, behind one small interface so that
// tests can set the time. Delays go through the same interface.
#pragma once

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
