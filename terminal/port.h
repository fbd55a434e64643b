// The caller's port through the FOSSIL driver (revision 5 functions), and the
// local keyboard. In local mode, and once the port is silent, every port
// primitive answers at once with its neutral value and never calls the
// driver.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/line/fossil.h"

// Output the line takes nothing of for kTransmitLimitSeconds of clock
// changes ends the door with the transmit timeout (7). While the program
// ends, a line that takes nothing for this many is given up instead, and
// the exit code stays that of the reason the call ended.
constexpr int kEndingTransmitLimitSeconds = 2;
// Before a pause, the line's own queue (a pipe's, a socket's) is waited
// for while it moves; once it stands still this long, the pause begins.
// Before the exit handler's closing pauses, this many instead: the caller
// still gets what the queue holds, during the pauses.
constexpr int kLineQueueStillMs = 1000;
constexpr int kEndingLineQueueStillMs = 200;

extern std::uint16_t FossilInitFunction;
extern bool FossilFound;

// A remote call's port given up for the rest of the run: the carrier
// dropped, the line took nothing within its limit, or there is no driver.
// Nothing more is sent to it or waited for, the exit handler's texts
// included, and no carrier test ends the door. A local call (CallerInfo's
// LocalMode) never had a port and is never silenced.
void SilencePort();
bool PortSilent();
// A remote call's line that the driver opened and that is silenced since:
// whatever the door still does reaches no caller. Not a local call, nor a
// remote call that never had a driver (only the sysop's screen was there).
bool LineGivenUp();

bool FossilPresent();
bool RemoteCharReady();
std::uint8_t ReadRemoteChar();
bool CarrierPresent();
bool TransmitIdle();
void SendRemoteChar(std::uint8_t c);
// A few characters that answer one thing together (a line end, the erase of
// one position): as SendRemoteChar, but one wait for the empty buffer for
// all of them, so they leave in one write.
void SendRemoteChars(std::string_view chars);
void SendRemoteBlock(std::string_view text);
// Sends everything queued on to the caller before a pause: waits for room
// as a block write does, then while the line's own queue drains, until it
// stands still for `still_ms`.
void FlushRemoteOutput(int still_ms = kLineQueueStillMs);
void EnableFlowControl();

bool LocalKeyPressed();
std::uint8_t ReadLocalKey();

// Forgets the driver's answers (function, revision, presence) and a
// silenced port; for tests.
void ResetPortState();
