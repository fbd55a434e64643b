// The sysop's console on a pty is redrawn while a long output runs, not
// only at the next wait, so the screen is seen being drawn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/screen.h"
#include "session/caller_info.h"
#include "support/test_support.h"
#include "terminal/output.h"

namespace {

using testing_support::ScopedEnv;
using namespace std::chrono_literals;

// What the console has written so far, without waiting.
std::string ConsoleBytes(int master) {
  std::string out;
  for (;;) {
    pollfd watch{master, POLLIN, 0};
    if (poll(&watch, 1, 0) <= 0) break;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

TEST(ConsoleRedraw, LongOutputIsDrawnWhileItRuns) {
  winsize size{};
  size.ws_row = kScreenRows;
  size.ws_col = kScreenColumns;
  int master = -1;
  int slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
  {
    ScopedEnv term("TERM", std::string("xterm"));
    ScopedEnv locale("LC_ALL", std::string("C"));
    ResetCallerInfo();
    CallerInfo.LocalMode = true;
    Snoop = true;
    ScreenReset();
    ConsoleOpen(ConsoleOptions{
        .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = name, .terminal_type = "xterm"});
    ASSERT_FALSE(ConsoleIsHeadless());
    ConsoleRefresh();
    std::this_thread::sleep_for(50ms);
    ConsoleBytes(master);

    // Output for a while, a piece at a time, with no wait in between.
    std::string drawn;
    const auto until = std::chrono::steady_clock::now() + 400ms;
    while (std::chrono::steady_clock::now() < until) {
      SendText("q");
      std::this_thread::sleep_for(2ms);
      drawn += ConsoleBytes(master);
    }
    EXPECT_NE(drawn.find('q'), std::string::npos);
    ConsoleClose();
  }
  close(slave);
  close(master);
}

}  // namespace
