#include "setup/keys.h"

#include "platform/console/console.h"
#include "platform/events/event_wait.h"
#include "platform/process/process.h"
#include "platform/process/program_end.h"

namespace {

constexpr int kIdleWaitMs = 1000;

bool ConsoleSourcePressed() { return ConsoleKeyPressed(); }
std::uint8_t ConsoleSourceRead() { return ConsoleReadKey(); }

// Waits on the console; without a terminal, or once its input has ended, no
// key can ever come, so the program ends instead of waiting forever.
void ConsoleSourceWait(int timeout_ms) {
  if (ConsoleIsHeadless() || ConsoleInputFd() < 0) {
    ProcessErrorText("setvorn: geen terminal voor het toetsenbord; start setvorn in een terminal.\n");
    Halt(kExitNoTerminal);
  }
  ConsoleRefresh();
  WaitForEvents(timeout_ms);
}

const SetupKeySource console_source{ConsoleSourcePressed, ConsoleSourceRead, ConsoleSourceWait};
const SetupKeySource* key_source = &console_source;

}  // namespace

void SetSetupKeySource(const SetupKeySource* source) { key_source = source ? source : &console_source; }

bool SetupKeyPressed() { return key_source->key_pressed(); }

void SetupWaitForKey(int timeout_ms) { key_source->wait(timeout_ms); }

std::uint8_t SetupReadKey() {
  while (!SetupKeyPressed()) SetupWaitForKey(kIdleWaitMs);
  return key_source->read_key();
}
