// The telnet protocol on the caller's line (RFC 854, 855, 856, 858): a
// receiver that strips commands and option negotiation from the byte stream
// and answers requests, and the encoder that escapes IAC on the way out.
// Pure: bytes in, decoded data and replies out, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Commands (RFC 854).
constexpr std::uint8_t kTelnetSe = 240;    // end of subnegotiation
constexpr std::uint8_t kTelnetNop = 241;
constexpr std::uint8_t kTelnetSb = 250;    // begin of subnegotiation
constexpr std::uint8_t kTelnetWill = 251;
constexpr std::uint8_t kTelnetWont = 252;
constexpr std::uint8_t kTelnetDo = 253;
constexpr std::uint8_t kTelnetDont = 254;
constexpr std::uint8_t kTelnetIac = 255;   // interpret as command

// Options.
constexpr std::uint8_t kTelnetOptionBinary = 0;  // RFC 856
constexpr std::uint8_t kTelnetOptionEcho = 1;    // RFC 857
constexpr std::uint8_t kTelnetOptionSga = 3;     // suppress go-ahead, RFC 858

constexpr std::uint8_t kTelnetCr = 0x0D;
constexpr std::uint8_t kTelnetLf = 0x0A;
constexpr std::uint8_t kTelnetNul = 0x00;

enum class TelnetState {
  kData,      // ordinary data
  kAfterCr,   // a CR was delivered; a following NUL or LF belongs to it
  kCommand,   // after IAC
  kOption,    // after IAC WILL/WONT/DO/DONT, the option byte comes next
  kSub,       // inside IAC SB ... IAC SE, bytes are discarded
  kSubIac,    // IAC inside a subnegotiation
};

// One side of an option: off, asked for by us and not yet answered, or on.
enum class TelnetOptionState { kNo, kWantYes, kYes };

struct TelnetSession {
  TelnetState state = TelnetState::kData;
  std::uint8_t verb = 0;  // the WILL/WONT/DO/DONT awaiting its option byte
  std::array<TelnetOptionState, 256> local{};   // options we perform
  std::array<TelnetOptionState, 256> remote{};  // options the peer performs
};

// Starts a session: appends our offers (WILL ECHO, WILL SGA, DO SGA) to
// `reply` and notes them as asked for.
void TelnetStart(TelnetSession& session, std::string& reply);

// Takes one byte from the wire. Data for the door is appended to `data`,
// answers to the peer to `reply`.
void TelnetReceive(TelnetSession& session, std::uint8_t byte, std::string& data, std::string& reply);

// Appends one byte of the door's output as it goes on the wire.
void TelnetEncode(std::uint8_t byte, std::string& wire);
