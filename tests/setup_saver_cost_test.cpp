// What the clock saver costs in each of its phases (counting to the
// time-out, darkening, dark), on a set clock with the real console on a
// pseudo-terminal: wake-ups and bytes to the terminal per second of the set
// clock (counts, not timings).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/process/clock.h"
#include "platform/console/console.h"
#include "platform/console/screen.h"
#include "setup/dialogue.h"
#include "setup/keys.h"
#include "support/test_support.h"

namespace {

using testing_support::ScopedEnv;

constexpr std::uint64_t kKeyAfterMs = 600'000;

// A stretch of the wait, in ms of the set clock since it began.
struct Phase {
  const char* name;
  std::uint64_t from_ms;
  std::uint64_t to_ms;
  std::uint64_t waits = 0;
  std::uint64_t bytes = 0;
};

TEST(ScreenSaverCost, EveryPhaseCostsAFewWakeUpsASecond) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
  ScopedEnv term("TERM", "xterm");
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  ScreenReset();
  ConsoleOpen(ConsoleOptions{
      .stdio_is_port = true, .ctrl_c_breaks = false, .local_console = name, .terminal_type = "xterm"});
  ASSERT_FALSE(ConsoleIsHeadless());

  ManualClock clock(DosDateTime{2024, 1, 4, 10, 0, 0, 50});
  SetClock(&clock);
  SeedScreenSaver(1234);

  Phase phases[] = {
      {"counting to the time-out", 10'000, 110'000},
      {"darkening", 121'000, 196'000},
      {"dark", kKeyAfterMs - 100'000, kKeyAfterMs},
  };
  auto phase_of = [&](std::uint64_t ms) -> Phase* {
    for (Phase& phase : phases) {
      if (ms >= phase.from_ms && ms < phase.to_ms) return &phase;
    }
    return nullptr;
  };
  std::uint64_t waited_ms = 0;
  bool key_taken = false;
  auto drain = [&](Phase* phase) {
    char buffer[4096];
    for (;;) {
      pollfd watch{master, POLLIN, 0};
      if (poll(&watch, 1, 0) <= 0) return;
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return;
      if (phase) phase->bytes += static_cast<std::uint64_t>(got);
    }
  };
  SetupKeySource source;
  source.key_pressed = [&] { return !key_taken && waited_ms >= kKeyAfterMs; };
  source.read_key = [&] {
    key_taken = true;
    return static_cast<std::uint8_t>('J');
  };
  source.wait = [&](int timeout_ms) {
    // What the wake-up drew, sent to the terminal; then the wait.
    Phase* phase = phase_of(waited_ms);
    ConsoleRefresh();
    drain(phase);
    clock.AdvanceMs(static_cast<std::uint64_t>(timeout_ms));
    waited_ms += static_cast<std::uint64_t>(timeout_ms);
    if (Phase* ended_in = phase_of(waited_ms)) ++ended_in->waits;
  };
  SetSetupKeySource(&source);
  ShowIntroduction();
  EXPECT_TRUE(YesNoKey());
  SetSetupKeySource(nullptr);
  SetClock(nullptr);
  ConsoleClose();
  close(slave);
  close(master);

  for (const Phase& phase : phases) {
    const double seconds = static_cast<double>(phase.to_ms - phase.from_ms) / 1000.0;
    const double wakeups_per_s = static_cast<double>(phase.waits) / seconds;
    const double bytes_per_s = static_cast<double>(phase.bytes) / seconds;
    std::printf("%s (%llu-%llu s): %.1f wake-ups/s, %.0f bytes/s to the terminal\n", phase.name,
                static_cast<unsigned long long>(phase.from_ms / 1000), static_cast<unsigned long long>(phase.to_ms / 1000),
                wakeups_per_s, bytes_per_s);
    EXPECT_LE(wakeups_per_s, 5.0) << phase.name;
    EXPECT_GE(wakeups_per_s, 0.9) << phase.name << ": the clock still moves every second";
  }
  EXPECT_LT(phases[2].bytes * 1000 / (phases[2].to_ms - phases[2].from_ms), 1000u) << "a dark screen sends little";
}

}  // namespace
