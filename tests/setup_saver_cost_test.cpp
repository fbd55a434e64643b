// What the clock saver costs once the screen is dark, on a set clock with
// the real console on a pseudo-terminal: wake-ups and bytes to the terminal
// per second of the set clock (counts, not timings).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "setup/dialogue.h"
#include "setup/keys.h"
#include "support/test_support.h"

namespace {

using testing_support::ScopedEnv;

constexpr std::uint64_t kKeyAfterMs = 600'000;
constexpr std::uint64_t kMeasuredMs = 100'000;  // the last 100 s before the key

TEST(ScreenSaverCost, ADarkScreenCostsLittle) {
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

  std::uint64_t waited_ms = 0;
  std::uint64_t measured_waits = 0;
  std::uint64_t measured_bytes = 0;
  bool key_taken = false;
  auto drain = [&](bool count) {
    char buffer[4096];
    for (;;) {
      pollfd watch{master, POLLIN, 0};
      if (poll(&watch, 1, 0) <= 0) return;
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return;
      if (count) measured_bytes += static_cast<std::uint64_t>(got);
    }
  };
  SetupKeySource source;
  source.key_pressed = [&] { return !key_taken && waited_ms >= kKeyAfterMs; };
  source.read_key = [&] {
    key_taken = true;
    return static_cast<std::uint8_t>('J');
  };
  source.wait = [&](int timeout_ms) {
    const bool measured = waited_ms >= kKeyAfterMs - kMeasuredMs;
    ConsoleRefresh();
    drain(measured);
    clock.AdvanceMs(static_cast<std::uint64_t>(timeout_ms));
    waited_ms += static_cast<std::uint64_t>(timeout_ms);
    if (measured) ++measured_waits;
  };
  SetSetupKeySource(&source);
  ShowIntroduction();
  EXPECT_TRUE(YesNoKey());
  SetSetupKeySource(nullptr);
  SetClock(nullptr);
  ConsoleClose();
  close(slave);
  close(master);

  const double wakeups_per_s = static_cast<double>(measured_waits) * 1000.0 / kMeasuredMs;
  const double bytes_per_s = static_cast<double>(measured_bytes) * 1000.0 / kMeasuredMs;
  std::printf("dark screen: %.1f wake-ups/s, %.0f bytes/s to the terminal\n", wakeups_per_s, bytes_per_s);
  EXPECT_LE(wakeups_per_s, 5.0);
  EXPECT_LT(bytes_per_s, 1000.0);
}

}  // namespace
