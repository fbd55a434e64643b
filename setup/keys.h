// Where the setup program's keys come from: the sysop's console, or a
// source a test puts in its place.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/console/console_keys.h"  // the key codes: kExtendedKeyPrefix and the scan codes

// Exit code when there is no terminal to take keys from.
inline constexpr int kExitNoTerminal = 2;

struct SetupKeySource {
  std::function<bool()> key_pressed;              // a code is waiting
  std::function<std::uint8_t()> read_key;         // takes a waiting code
  std::function<void(int timeout_ms)> wait;       // until a key comes or timeout_ms passes
};

// Installs a key source; nullptr goes back to the console.
void SetSetupKeySource(const SetupKeySource* source);

bool SetupKeyPressed();
// Blocks until a key comes or timeout_ms passes, with the screen shown.
void SetupWaitForKey(int timeout_ms);
// One key code, waiting for it when none is there.
std::uint8_t SetupReadKey();
