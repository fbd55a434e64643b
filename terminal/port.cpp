#include "terminal/port.h"

#include <algorithm>
#include <cstdint>

#include "platform/process/clock.h"
#include "platform/console/console.h"
#include "platform/events/event_wait.h"
#include "platform/process/exit_reason.h"
#include "platform/line/fossil.h"
#include "platform/process/program_end.h"
#include "platform/process/signals.h"
#include "session/caller_info.h"
#include "session/watchdog_state.h"
#include "terminal/supervision.h"

std::uint16_t FossilInitFunction = 0;
bool FossilFound = false;

namespace {

// How often a flush looks at the line's own queue, which gives no sign when
// it empties: soon after it moved, then less often the longer it stands
// still (a stalled caller costs a handful of wake-ups, not one per 10 ms).
constexpr int kLineQueueFirstLookMs = 10;
constexpr int kLineQueueLongestLookMs = 320;

bool port_silent = false;

std::uint16_t PortNumber() { return CallerInfo.ComPort; }

// No line to talk to: a local call, or a port given up.
bool NoLine() { return CallerInfo.LocalMode || port_silent; }

// Counts changes of the clock's seconds while the driver refuses output:
// one per second the clock moves on. Starts at the first refusal, so
// output the driver takes at once costs no clock reading.
struct TransmitClock {
  int elapsed_s = 0;
  int noted = -1;

  void Tick() {
    const int now = SecondOfDay(DosNow());
    if (noted >= 0 && now != noted) ++elapsed_s;
    noted = now;
  }
  bool Expired() const { return elapsed_s > (SessionEnding ? kEndingTransmitLimitSeconds : kTransmitLimitSeconds); }
};

// The port is given up for the rest of the run: nothing more is sent to it
// or waited for, the exit handler's texts included.
void GiveUpPort() {
  SilencePort();
  FossilAbandonOutput();
}

// After the line took nothing: true when the door stops waiting for it.
// The transmit limit ends the program with 7; while the program ends, the
// shorter limit, or a break pressed again, gives the port up instead.
bool StopWaitingForLine(TransmitClock& clock) {
  clock.Tick();
  if (SessionEnding && SignalBreakPending()) {
    GiveUpPort();
    return true;
  }
  if (!clock.Expired()) return false;
  if (!SessionEnding) {
    GiveUpPort();
    Halt(kExitTransmitTimeout);
  }
  GiveUpPort();
  return true;
}

// Waits for the port to take output again (or a hang-up or a signal),
// never past the next whole second of the clock.
void WaitForPortWritable() {
  WaitForPortOutput(MsToNextSecond(DosNow()));
  RunBreakCheck();
}

}  // namespace

void SilencePort() { port_silent = true; }

bool PortSilent() { return port_silent; }

bool LineGivenUp() { return port_silent && FossilFound && !CallerInfo.LocalMode; }

bool FossilPresent() {
  if (NoLine()) {
    FossilFound = true;
    return true;
  }
  std::uint8_t revision = 0;
  if (FossilInitialise(kFossilInitExtended, kFossilProbePort, revision) == kFossilSignature) {
    FossilInitFunction = kFossilInitExtended;
  } else {
    FossilInitialise(kFossilInitStandard, kFossilProbePort, revision);
    FossilInitFunction = kFossilInitStandard;
  }
  revision = 0;
  std::uint16_t ax = FossilInitialise(static_cast<std::uint8_t>(FossilInitFunction), PortNumber(), revision);
  FossilFound = ax == kFossilSignature;
  if (!CallerInfo.OutBuffer) EnableFlowControl();
  return FossilFound;
}

bool RemoteCharReady() {
  if (NoLine()) return false;
  return (FossilStatus(PortNumber()) & kFossilRxReady) != 0;
}

std::uint8_t ReadRemoteChar() {
  if (NoLine()) return 0;
  return FossilReceive(PortNumber());
}

bool CarrierPresent() {
  if (NoLine()) return true;
  return FossilCarrierDetect(PortNumber());
}

bool TransmitIdle() {
  if (NoLine()) return true;
  return (FossilStatus(PortNumber()) & kFossilTxEmpty) != 0;
}

void SendRemoteChar(std::uint8_t c) {
  const char one = static_cast<char>(c);
  SendRemoteChars(std::string_view(&one, 1));
}

void SendRemoteChars(std::string_view chars) {
  if (NoLine()) return;
  if (!CallerInfo.OutBuffer) {
    // The wait for the previous character has the same limit as the hand-over.
    TransmitClock idle_wait;
    while (!TransmitIdle()) {
      if (StopWaitingForLine(idle_wait)) return;
      WaitForPortWritable();
      if (NoLine()) return;
    }
  }
  for (char c : chars) {
    TransmitClock clock;
    while (!FossilTransmitNoWait(PortNumber(), static_cast<std::uint8_t>(c))) {
      if (StopWaitingForLine(clock)) return;
      WaitForPortWritable();
      if (NoLine()) return;
    }
  }
}

namespace {

// The rest of a block the driver did not take at once (`taken` of it):
// waits for room, each try after a supervision step.
void SendRestOfBlock(std::string_view text, std::size_t taken) {
  TransmitClock clock;
  for (;;) {
    text.remove_prefix(taken);
    if (taken > 0) {
      clock = TransmitClock{};
    } else if (StopWaitingForLine(clock)) {
      return;
    }
    WaitForPortWritable();
    if (NoLine()) return;
    RunSupervision();
    taken = FossilWriteBlock(PortNumber(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (taken >= text.size()) return;
  }
}

}  // namespace

void SendRemoteBlock(std::string_view text) {
  if (NoLine()) return;
  RunSupervision();
  const std::size_t taken =
      FossilWriteBlock(PortNumber(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (taken < text.size()) SendRestOfBlock(text, taken);
}

void FlushRemoteOutput(int still_limit_ms) {
  if (NoLine()) return;
  // First the transmit buffer, waiting for room as a write does.
  TransmitClock clock;
  std::size_t least = FossilLineQueued();
  while (FossilWantsWrite()) {
    WaitForPortWritable();
    if (NoLine()) return;
    const std::size_t queued = FossilLineQueued();
    if (queued < least) {
      least = queued;
      clock = TransmitClock{};
    } else if (StopWaitingForLine(clock)) {
      return;
    }
  }
  // Then the line's own queue, for as long as it moves.
  int still_ms = 0;
  int look_ms = kLineQueueFirstLookMs;
  while (least > 0 && still_ms < still_limit_ms) {
    const int wait_ms = std::min(look_ms, still_limit_ms - still_ms);
    DosSleepMs(static_cast<unsigned>(wait_ms));
    FossilService();
    RunBreakCheck();
    const std::size_t queued = FossilLineQueued();
    if (queued < least) {
      least = queued;
      still_ms = 0;
      look_ms = kLineQueueFirstLookMs;
    } else {
      still_ms += wait_ms;
      look_ms = std::min(2 * look_ms, kLineQueueLongestLookMs);
    }
  }
}

void EnableFlowControl() {
  if (NoLine()) return;
  FossilFlowControl(PortNumber(), kFossilFlowRtsCts);
}

bool LocalKeyPressed() { return ConsoleKeyPressed(); }

std::uint8_t ReadLocalKey() { return ConsoleReadKey(); }

void ResetPortState() {
  FossilInitFunction = 0;
  FossilFound = false;
  port_silent = false;
}
