#include "platform/events/event_wait.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>

#include "platform/process/clock.h"
#include "platform/console/console.h"
#include "platform/line/fossil.h"
#include "platform/process/signals.h"
#include "platform/watch/watch_server.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Redraws of the console while output runs, at most this often.
constexpr std::uint64_t kConsoleRedrawMs = 60;

std::uint64_t console_drawn_ms = 0;

void RefreshConsoleNow() {
  ConsoleRefresh();
  WatchServerPublish();
  console_drawn_ms = MonotonicMs();
}

}  // namespace

void RefreshConsoleWhenDue() {
  // Without a console and without a watcher there is nobody to draw for; a
  // watcher that comes is let in at the next wait.
  if (ConsoleIsHeadless() && WatchServerWatcherCount() == 0) return;
  if (MonotonicMs() - console_drawn_ms >= kConsoleRedrawMs) RefreshConsoleNow();
}

void WaitForEvents(int timeout_ms) {
  RefreshConsoleNow();
  // Keys the console has already read are news the descriptor no longer shows.
  if (FossilService() || ConsoleKeysBuffered() || timeout_ms <= 0) return;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int remaining_ms = MsLeftUntil(deadline);
    if (remaining_ms == 0) return;

    enum Slot { kConsole, kPortIn, kPortOut, kSignal, kSlots };
    std::array<pollfd, kSlots + kWatchPollEntries> entries{};
    entries[kConsole] = pollfd{ConsoleInputFd(), POLLIN, 0};
    entries[kPortIn] = pollfd{FossilInputFd(), POLLIN, 0};
    entries[kPortOut] = pollfd{FossilWantsWrite() ? FossilOutputFd() : -1, POLLOUT, 0};
    entries[kSignal] = pollfd{SignalWakeFd(), POLLIN, 0};
    // When input and output share a descriptor, one entry waits for both.
    if (entries[kPortOut].fd >= 0 && entries[kPortOut].fd == entries[kPortIn].fd) {
      entries[kPortIn].events |= POLLOUT;
      entries[kPortOut].fd = -1;
    }

    const int watch_entries = WatchServerPollEntries(entries.data() + kSlots, true);

    int ready = poll(entries.data(), kSlots + watch_entries, remaining_ms);
    if (ready < 0) return;  // EINTR: a signal ends the wait
    if (ready == 0) return;
    if (entries[kSignal].revents) {
      SignalDrainWake();
      return;
    }
    if (entries[kConsole].revents) return;
    // A watcher's key is news for the door; new watchers and writes to them are not.
    if (WatchServerServe(entries.data() + kSlots, watch_entries)) return;
    // Port traffic: write out, read in; only news for the door ends the wait.
    constexpr short kOutputReady = POLLOUT | POLLERR | POLLHUP;
    const bool shared = (entries[kPortIn].events & POLLOUT) != 0 && (entries[kPortIn].revents & kOutputReady) != 0;
    if (entries[kPortOut].revents || shared) FossilOutputReady();
    if ((entries[kPortIn].revents || entries[kPortOut].revents) && FossilService()) return;
  }
}

void WaitForPortOutput(int timeout_ms) {
  RefreshConsoleWhenDue();
  FossilService();
  const int out_fd = FossilWantsWrite() ? FossilOutputFd() : -1;
  if (out_fd < 0 || timeout_ms <= 0) return;
  // The caller's input is watched only for a hang-up (no events asked for):
  // keys typed ahead wait in the kernel until the door reads again.
  enum Slot { kPortOut, kPortIn, kConsole, kSignal, kSlots };
  std::array<pollfd, kSlots + kWatchPollEntries> entries{};
  entries[kPortOut] = pollfd{out_fd, POLLOUT, 0};
  const int in_fd = FossilInputFd();
  entries[kPortIn] = pollfd{in_fd != out_fd ? in_fd : -1, 0, 0};
  entries[kConsole] = pollfd{ConsoleInputFd(), POLLIN, 0};
  entries[kSignal] = pollfd{SignalWakeFd(), POLLIN, 0};
  // Watchers' keys are read only while none wait in the queue, so a watcher
  // that types on cannot make the wait spin.
  const int watch_entries = WatchServerPollEntries(entries.data() + kSlots, !ConsoleKeysBuffered());
  int ready = poll(entries.data(), kSlots + watch_entries, timeout_ms);
  if (ready <= 0) return;  // the timeout, or EINTR: a signal
  if (entries[kSignal].revents) SignalDrainWake();
  WatchServerServe(entries.data() + kSlots, watch_entries);
  // The sysop's keys are taken into the console's queue (Ctrl-C breaks).
  if (entries[kConsole].revents) ConsoleKeyPressed();
  if (entries[kPortOut].revents) FossilOutputReady();
  if (entries[kPortOut].revents || entries[kPortIn].revents) FossilService();
}

