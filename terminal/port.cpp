// STUB: replaced by the real implementation.
#include "terminal/port.h"
#include "runtime/caller_info.h"
std::uint16_t FossilInitFunction = 0;
std::uint8_t FossilRevision = 0;
bool FossilPresent() { return CallerInfo.LocalMode; }
bool RemoteCharReady() { return false; }
std::uint8_t ReadRemoteChar() { return 0; }
bool CarrierPresent() { return true; }
bool TransmitIdle() { return true; }
void SendRemoteChar(std::uint8_t) {}
void SendRemoteBlock(std::string_view) {}
void EnableFlowControl() {}
bool LocalKeyPressed() { return false; }
std::uint8_t ReadLocalKey() { return 13; }
