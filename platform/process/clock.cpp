#include "platform/process/clock.h"

#include <ctime>

namespace {

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1 + 12) % 12];
}

// The supervision step reads the clock for every piece of output, so a
// reading must be cheap: the coarse wall clock (no system call, a few
// milliseconds of resolution), turned into local time only when its second
// changes.
class SystemClock : public Clock {
 public:
  DosDateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    if (!converted_ || ts.tv_sec != second_) Convert(ts.tv_sec);
    DosDateTime now = local_;
    now.hundredths = static_cast<int>(ts.tv_nsec / 10000000L);
    return now;
  }
  void SleepMs(unsigned delay_ms) override {
    timespec ts{static_cast<time_t>(delay_ms / 1000), static_cast<long>(delay_ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }

 private:
  // Out of the way of the reading of a second already converted.
  [[gnu::noinline]] void Convert(time_t second) {
    std::tm local{};
    localtime_r(&second, &local);
    local_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
    second_ = second;
    converted_ = true;
  }

  bool converted_ = false;
  time_t second_ = 0;
  DosDateTime local_;
};

SystemClock system_clock;
Clock* current_clock = &system_clock;

}  // namespace

Clock& GetClock() { return *current_clock; }

std::uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000L);
}

int MsLeftUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void SetClock(Clock* clock) { current_clock = clock ? clock : &system_clock; }

void ManualClock::AdvanceMs(std::uint64_t delay_ms) {
  std::uint64_t hundredths = now_.hundredths + delay_ms / 10;
  now_.hundredths = static_cast<int>(hundredths % 100);
  std::uint64_t seconds = now_.second + hundredths / 100;
  now_.second = static_cast<int>(seconds % 60);
  std::uint64_t minutes = now_.minute + seconds / 60;
  now_.minute = static_cast<int>(minutes % 60);
  std::uint64_t hours = now_.hour + minutes / 60;
  now_.hour = static_cast<int>(hours % 24);
  for (std::uint64_t days = hours / 24; days > 0; --days) {
    if (++now_.day > DaysInMonth(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}
