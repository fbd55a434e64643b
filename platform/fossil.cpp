// STUB: replaced by the real implementation.
#include "platform/fossil.h"
std::uint16_t FossilInitialise(std::uint8_t, std::uint16_t, std::uint8_t& revision) { revision = 0; return 0; }
std::uint16_t FossilStatus(std::uint16_t) { return kFossilTxEmpty | kFossilTxNotFull; }
std::uint8_t FossilReceive(std::uint16_t) { return 0; }
bool FossilTransmitNoWait(std::uint16_t, std::uint8_t) { return true; }
std::size_t FossilWriteBlock(std::uint16_t, const std::uint8_t*, std::size_t count) { return count; }
void FossilFlowControl(std::uint16_t, std::uint8_t) {}
bool FossilDrain(int) { return true; }
int FossilStalledSeconds() { return 0; }
int FossilInputFd() { return -1; }
bool FossilWantsWrite() { return false; }
int FossilOutputFd() { return -1; }
void FossilShutdown() {}
bool FossilUsesStdio() { return false; }
