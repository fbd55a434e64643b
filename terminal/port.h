// The caller's port through the FOSSIL driver (revision 5 functions), and the
// local keyboard. In local mode every port primitive answers at once with
// its neutral value and never calls the driver.
#pragma once

#include <cstdint>
#include <string_view>

// Seconds of clock changes the driver may refuse output before the door ends.
constexpr int kTransmitLimitSeconds = 60;

extern std::uint16_t FossilInitFunction;
extern std::uint8_t FossilRevision;
extern bool FossilFound;

bool FossilPresent();
bool RemoteCharReady();
std::uint8_t ReadRemoteChar();
bool CarrierPresent();
bool TransmitIdle();
void SendRemoteChar(std::uint8_t c);
void SendRemoteBlock(std::string_view text);
void EnableFlowControl();

bool LocalKeyPressed();
std::uint8_t ReadLocalKey();

// Forgets the driver's answers (function, revision, presence); for tests.
void ResetPortState();
