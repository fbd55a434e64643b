// The caller's port through the FOSSIL driver, and the local keyboard.
#pragma once

#include <cstdint>
#include <string_view>

extern std::uint16_t FossilInitFunction;
extern std::uint8_t FossilRevision;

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
