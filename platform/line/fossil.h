// The FOSSIL driver stand-in: buffered serial I/O to the caller, chosen by
// the environment variable FOSSIL the way a sysop loads a driver:
//   unset/empty   no driver installed (no signature)
//   stdio         the caller on standard input and output
//   fd:N          an inherited descriptor N (a socket or a tty), both ways
//   /dev/...      a serial device: raw 8N1 at the speed the BBS left, DCD is
//                 the carrier (a device without modem-status lines, such as
//                 a pty, is judged by hang-up, end of input and errors)
// followed by options after commas, in any order: "telnet" (speak telnet,
// RFC 854, on a raw telnet socket), "utf8" (code page 437 out as UTF-8,
// UTF-8 in as code page 437) and "nocd" (a serial device whose DCD means
// nothing, such as a null-modem cable without that wire).
//
// Sending: the transmit buffer goes out by one rule, kept in the driver
// (the only code that writes to the line):
//   queueing       (FossilTransmitNoWait, FossilWriteBlock) writes when the
//                  buffer holds a batch, and when it is full while more is
//                  to be queued; after a write the peer took only in part,
//                  a batch waits for the next service step or a full buffer.
//   service step   (FossilService), which every wait runs before it blocks
//                  and whenever the line is ready: the line's state, its
//                  input, then all of the buffer the peer takes now, in one
//                  write (negotiation answers included).
//   a refusal      after a write the peer took nothing of, neither of them
//                  writes until a wait sees the line ready again
//                  (FossilOutputReady): the peer would only refuse again.
//   drain          (FossilDrain) at the end: what the peer takes, for as long
//                  as it goes on taking it.
//   status query   writes nothing: it looks at the line's state and input
//                  every few milliseconds.
// The line itself is looked at every few milliseconds by the status query,
// and at every wait. When the line goes (end of input, hang-up, an error),
// what the caller sent before still reaches the door; the carrier is lost
// once it is taken. A TCP caller's socket sends each write at once
// (TCP_NODELAY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::uint16_t kFossilSignature = 0x1954;

constexpr std::uint8_t kFossilRevision = 5;
constexpr std::uint8_t kFossilInitExtended = 0x1C;
constexpr std::uint8_t kFossilInitStandard = 0x04;
constexpr std::uint16_t kFossilProbePort = 0x00FF;
constexpr std::uint8_t kFossilFlowRtsCts = 0x02;  // function 0Fh mask bit
// The transmit buffer (wire bytes) and its batch, written out at once. A
// pipe or a socket holds 64 KB or more in its own queue, and each write
// costs the kernel a wake-up of the reader: the buffer matches that queue.
// A tty (a serial device, a pty) keeps a smaller one: a serial line is
// slow, so the door does not run far ahead of the caller, and a pty takes
// little more than 12 KB a write whatever it is offered.
constexpr std::size_t kFossilTxBufferSize = 65536;
constexpr std::size_t kFossilTxFlushSize = 32768;
constexpr std::size_t kFossilTtyTxBufferSize = 16384;
constexpr std::size_t kFossilTtyTxFlushSize = 8192;
constexpr std::size_t kFossilRxBufferSize = 4096;
// Seconds of clock changes the line may take nothing while the door sends
// (the transmit limit); also how long the end waits on a line that stopped.
constexpr int kTransmitLimitSeconds = 60;

// Status word bits (FOSSIL function 03h): AH in the high byte, AL low.
constexpr std::uint16_t kFossilRxReady = 0x0100;    // AH bit 0
constexpr std::uint16_t kFossilTxNotFull = 0x2000;  // AH bit 5
constexpr std::uint16_t kFossilTxEmpty = 0x4000;    // AH bit 6
constexpr std::uint16_t kFossilCarrier = 0x0080;    // AL bit 7

// Function 1Ch/04h: initialise. Returns AX: the signature when a driver is
// loaded and the port could be opened (the port number selects nothing on
// this host except that 00FFh only probes). `revision` gets BH.
std::uint16_t FossilInitialise(std::uint8_t function, std::uint16_t port, std::uint8_t& revision);
std::uint16_t FossilStatus(std::uint16_t port);             // function 03h
// The carrier bit of function 03h alone, found as FossilStatus finds it.
bool FossilCarrierDetect(std::uint16_t port);
std::uint8_t FossilReceive(std::uint16_t port);             // 02h; waits if nothing is there
bool FossilTransmitNoWait(std::uint16_t port, std::uint8_t c);  // 0Bh: true when taken
// 19h: write block, no wait; returns how many bytes the buffer took.
std::size_t FossilWriteBlock(std::uint16_t port, const std::uint8_t* data, std::size_t count);
void FossilFlowControl(std::uint16_t port, std::uint8_t mask);  // 0Fh; 02h = RTS/CTS

// Host services around the driver.
// Writes out as much of the transmit buffer as the peer takes, for as long
// as the peer goes on taking bytes; gives up after stall_ms in which it
// took none, when the line goes, or on a pending break (SIGINT, SIGTERM).
// Returns true when the buffer is empty.
bool FossilDrain(int stall_ms);
// The service step: moves bytes between the descriptor and the buffers
// without blocking. True when the door has something new to see: a decoded
// byte waiting while the carrier is up, or the carrier just lost (reported
// once).
bool FossilService();
// Wire bytes not yet at the caller as far as the host can tell: the
// transmit buffer and what the line's own queue holds (a pipe's unread
// bytes, a socket's unsent or unacknowledged ones, a serial device's
// output queue; a pty shows none). 0 once nothing more can reach the caller.
std::size_t FossilLineQueued();
// Write calls made to the line so far (for tests and benchmarks).
std::uint64_t FossilWriteCalls();
// Descriptor to wait on for caller input and hang-up; -1 without a port
// and once the carrier is lost.
int FossilInputFd();
// True while the transmit buffer holds bytes (wait for writability too).
bool FossilWantsWrite();
// Descriptor to wait on for output; -1 without a port and once nothing
// more can reach the caller.
int FossilOutputFd();
// A wait saw that descriptor ready (room, or an error a write will find):
// after a write the line took nothing of, nothing is written until then.
void FossilOutputReady();
// Gives up on the line's output for the rest of the run (after a transmit
// timeout): the buffer is dropped, nothing more is queued or waited for.
void FossilAbandonOutput();
// Restores the port's terminal settings; drains first, while the peer
// takes bytes, giving up after the transmit limit without any taken.
void FossilShutdown();
// True when the port is standard I/O, FOSSIL=stdio (the console must not
// use standard I/O).
bool FossilUsesStdio();

// The driver chosen by a FOSSIL value; nullopt for no driver (empty or
// unknown values).
enum class FossilKind { kStdio, kDescriptor, kDevice };
struct FossilConfig {
  FossilKind kind = FossilKind::kStdio;
  int fd = -1;          // kDescriptor
  std::string device;   // kDevice: the path
  bool telnet = false;
  bool utf8 = false;
  bool nocd = false;  // kDevice: DCD is not the carrier
};
std::optional<FossilConfig> FossilParseConfig(std::string_view value);
// The driver the port opens when the door loads it, as the program read
// FOSSIL at start-up; none (no driver) until it is set.
void FossilSetConfig(std::optional<FossilConfig> config);
// Why the chosen line could not be opened when the door loaded the driver
// ("descriptor 4 is not open"); empty when it opened or none was chosen.
std::string FossilOpenProblem();

// Closes the port without draining and forgets all state, so a test can
// load the driver afresh.
void FossilResetForTests();
// How the driver reads a serial device's modem-status lines (TIOCMGET; 0,
// or -1 with errno): a seam for tests, whose ptys have no such lines.
// nullptr goes back to the system's read.
using FossilModemStatusRead = int (*)(int fd, int* lines);
void FossilSetModemStatusReadForTests(FossilModemStatusRead read);
