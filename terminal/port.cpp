#include "terminal/port.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/event_wait.h"
#include "platform/exit_reason.h"
#include "platform/fossil.h"
#include "platform/program_end.h"
#include "session/caller_info.h"
#include "terminal/supervision.h"

std::uint16_t FossilInitFunction = 0;
std::uint8_t FossilRevision = 0;
bool FossilFound = false;

namespace {

constexpr int kMsPerHundredth = 10;
constexpr int kMsPerSecond = 1000;

std::uint16_t PortNumber() { return CallerInfo.ComPort; }

int SecondOfDay(const DosDateTime& now) { return (now.hour * 60 + now.minute) * 60 + now.second; }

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
  bool Expired() const { return elapsed_s > kTransmitLimitSeconds; }
};

// The transmit limit: the port is given up for the rest of the run, so the
// exit handler neither sends to it nor waits for it again.
[[noreturn]] void TransmitTimedOut() {
  CallerInfo.LocalMode = true;
  FossilAbandonOutput();
  Halt(kExitTransmitTimeout);
}

// Waits for the port to take output again (or a hang-up or a signal),
// never past the next whole second of the clock.
void WaitForPortWritable() {
  DosDateTime now = DosNow();
  int to_next_second_ms = kMsPerSecond - now.hundredths * kMsPerHundredth;
  WaitForPortOutput(std::max(to_next_second_ms, 1));
  RunBreakCheck();
}

}  // namespace

bool FossilPresent() {
  if (CallerInfo.LocalMode) {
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
  FossilRevision = revision;
  if (!CallerInfo.OutBuffer) EnableFlowControl();
  return FossilFound;
}

bool RemoteCharReady() {
  if (CallerInfo.LocalMode) return false;
  return (FossilStatus(PortNumber()) & kFossilRxReady) != 0;
}

std::uint8_t ReadRemoteChar() {
  if (CallerInfo.LocalMode) return 0;
  return FossilReceive(PortNumber());
}

bool CarrierPresent() {
  if (CallerInfo.LocalMode) return true;
  return (FossilStatus(PortNumber()) & kFossilCarrier) != 0;
}

bool TransmitIdle() {
  if (CallerInfo.LocalMode) return true;
  FossilFlush();
  return (FossilStatus(PortNumber()) & kFossilTxEmpty) != 0;
}

void SendRemoteChar(std::uint8_t c) {
  if (CallerInfo.LocalMode) return;
  if (!CallerInfo.OutBuffer) {
    // The wait for the previous character has the same limit as the hand-over.
    TransmitClock idle_wait;
    while (!TransmitIdle()) {
      idle_wait.Tick();
      if (idle_wait.Expired()) TransmitTimedOut();
      WaitForPortWritable();
    }
  }
  TransmitClock clock;
  for (;;) {
    bool taken = FossilTransmitNoWait(PortNumber(), c);
    if (taken) return;
    clock.Tick();
    if (clock.Expired()) TransmitTimedOut();
    WaitForPortWritable();
  }
}

void SendRemoteBlock(std::string_view text) {
  if (CallerInfo.LocalMode) return;
  TransmitClock clock;
  for (;;) {
    RunSupervision();
    std::size_t taken = FossilWriteBlock(PortNumber(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    taken = std::min(taken, text.size());
    bool all_taken = taken == text.size();
    text.remove_prefix(taken);
    if (all_taken) return;
    if (taken > 0) {
      clock = TransmitClock{};
    } else {
      clock.Tick();
      if (clock.Expired()) TransmitTimedOut();
    }
    WaitForPortWritable();
  }
}

void EnableFlowControl() {
  if (CallerInfo.LocalMode) return;
  FossilFlowControl(PortNumber(), kFossilFlowRtsCts);
}

bool LocalKeyPressed() { return ConsoleKeyPressed(); }

std::uint8_t ReadLocalKey() { return ConsoleReadKey(); }

void ResetPortState() {
  FossilInitFunction = 0;
  FossilRevision = 0;
  FossilFound = false;
}
