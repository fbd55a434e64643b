#include "platform/line/telnet.h"

namespace {

// Options we agree to perform ourselves when asked (DO) ...
bool TelnetAcceptsLocal(std::uint8_t option) {
  return option == kTelnetOptionBinary || option == kTelnetOptionEcho || option == kTelnetOptionSga;
}

// ... and options we agree the peer performs (WILL). The peer's echo is
// refused: we echo, and two echoes would double every key.
bool TelnetAcceptsRemote(std::uint8_t option) {
  return option == kTelnetOptionBinary || option == kTelnetOptionSga;
}

void TelnetAppendCommand(std::string& reply, std::uint8_t verb, std::uint8_t option) {
  reply.push_back(static_cast<char>(kTelnetIac));
  reply.push_back(static_cast<char>(verb));
  reply.push_back(static_cast<char>(option));
}

// Answers a request. A request for the state already in force, or the
// answer to our own request, is not acknowledged (RFC 854), so no
// negotiation loop can start.
void TelnetNegotiate(TelnetSession& session, std::uint8_t verb, std::uint8_t option, std::string& reply) {
  const bool about_us = verb == kTelnetDo || verb == kTelnetDont;
  const bool wants_on = verb == kTelnetDo || verb == kTelnetWill;
  TelnetOptionState& side = about_us ? session.local[option] : session.remote[option];
  const std::uint8_t agree = about_us ? kTelnetWill : kTelnetDo;
  const std::uint8_t refuse = about_us ? kTelnetWont : kTelnetDont;

  if (wants_on) {
    switch (side) {
      case TelnetOptionState::kYes:
        break;
      case TelnetOptionState::kWantYes:
        side = TelnetOptionState::kYes;
        break;
      case TelnetOptionState::kNo:
        if (about_us ? TelnetAcceptsLocal(option) : TelnetAcceptsRemote(option)) {
          side = TelnetOptionState::kYes;
          TelnetAppendCommand(reply, agree, option);
        } else {
          TelnetAppendCommand(reply, refuse, option);
        }
        break;
    }
  } else {
    switch (side) {
      case TelnetOptionState::kNo:
        break;
      case TelnetOptionState::kWantYes:
        side = TelnetOptionState::kNo;
        break;
      case TelnetOptionState::kYes:
        side = TelnetOptionState::kNo;
        TelnetAppendCommand(reply, refuse, option);
        break;
    }
  }
}

bool TelnetIsVerb(std::uint8_t byte) {
  return byte == kTelnetWill || byte == kTelnetWont || byte == kTelnetDo || byte == kTelnetDont;
}

}  // namespace

void TelnetStart(TelnetSession& session, std::string& reply) {
  session = TelnetSession{};
  TelnetAppendCommand(reply, kTelnetWill, kTelnetOptionEcho);
  TelnetAppendCommand(reply, kTelnetWill, kTelnetOptionSga);
  TelnetAppendCommand(reply, kTelnetDo, kTelnetOptionSga);
  session.local[kTelnetOptionEcho] = TelnetOptionState::kWantYes;
  session.local[kTelnetOptionSga] = TelnetOptionState::kWantYes;
  session.remote[kTelnetOptionSga] = TelnetOptionState::kWantYes;
}

void TelnetReceive(TelnetSession& session, std::uint8_t byte, std::string& data, std::string& reply) {
  switch (session.state) {
    case TelnetState::kAfterCr:
      session.state = TelnetState::kData;
      if (byte == kTelnetNul || byte == kTelnetLf) return;  // CR NUL and CR LF are one CR
      [[fallthrough]];
    case TelnetState::kData:
      if (byte == kTelnetIac) {
        session.state = TelnetState::kCommand;
      } else {
        data.push_back(static_cast<char>(byte));
        if (byte == kTelnetCr) session.state = TelnetState::kAfterCr;
      }
      return;
    case TelnetState::kCommand:
      if (byte == kTelnetIac) {
        data.push_back(static_cast<char>(kTelnetIac));
        session.state = TelnetState::kData;
      } else if (TelnetIsVerb(byte)) {
        session.verb = byte;
        session.state = TelnetState::kOption;
      } else if (byte == kTelnetSb) {
        session.state = TelnetState::kSub;
      } else {
        session.state = TelnetState::kData;  // NOP, GA, AYT and the like: consumed
      }
      return;
    case TelnetState::kOption:
      session.state = TelnetState::kData;
      TelnetNegotiate(session, session.verb, byte, reply);
      return;
    case TelnetState::kSub:
      if (byte == kTelnetIac) session.state = TelnetState::kSubIac;
      return;
    case TelnetState::kSubIac:
      if (byte == kTelnetSe) {
        session.state = TelnetState::kData;
      } else if (byte == kTelnetIac) {
        session.state = TelnetState::kSub;  // an escaped 0FFh inside the parameters
      } else {
        // A command inside a subnegotiation ends it; the command itself counts.
        session.state = TelnetState::kCommand;
        TelnetReceive(session, byte, data, reply);
      }
      return;
  }
}

void TelnetEncode(std::uint8_t byte, std::string& wire) {
  if (byte == kTelnetIac) wire.push_back(static_cast<char>(kTelnetIac));
  wire.push_back(static_cast<char>(byte));
}
