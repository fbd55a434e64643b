// The telnet receiver. The first byte chooses the test:
//  even: the rest is the peer's data, sent as a telnet peer does (IAC
//        doubled, CR as CR NUL) with commands between the bytes as the
//        input directs; the door receives exactly the data.
//  odd:  the rest is raw wire bytes.
// Either way every answer is a whole IAC verb option command, and a
// request that was agreed to (or needed no answer) gets no answer when it
// comes again at once, so no negotiation loops.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "platform/line/telnet.h"

namespace {

bool IsVerb(std::uint8_t byte) {
  return byte == kTelnetWill || byte == kTelnetWont || byte == kTelnetDo || byte == kTelnetDont;
}

void ExpectWholeAnswers(const std::string& reply) {
  fuzz_support::Expect(reply.size() % 3 == 0, "a broken answer");
  for (std::size_t i = 0; i < reply.size(); i += 3) {
    fuzz_support::Expect(static_cast<std::uint8_t>(reply[i]) == kTelnetIac &&
                             IsVerb(static_cast<std::uint8_t>(reply[i + 1])),
                         "an answer that is not IAC verb option");
  }
}

// Receives the bytes; a whole option request is also tried twice in a row
// on a copy of the session. Only a refusal may be given again.
void Receive(TelnetSession& session, const std::string& wire, std::string& data, std::string& reply) {
  for (std::size_t i = 0; i < wire.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(wire[i]);
    if (session.state == TelnetState::kOption) {
      TelnetSession again = session;
      std::string again_data;
      std::string again_reply;
      TelnetReceive(again, byte, again_data, again_reply);
      const bool refused = !again_reply.empty() && (static_cast<std::uint8_t>(again_reply[1]) == kTelnetWont ||
                                                    static_cast<std::uint8_t>(again_reply[1]) == kTelnetDont);
      const std::size_t first_answer = again_reply.size();
      for (std::uint8_t repeat : {kTelnetIac, session.verb, byte}) TelnetReceive(again, repeat, again_data, again_reply);
      fuzz_support::Expect(refused || again_reply.size() == first_answer, "a repeated request answered again");
    }
    const std::size_t before = reply.size();
    TelnetReceive(session, byte, data, reply);
    fuzz_support::Expect(reply.size() == before || reply.size() == before + 3, "more than one answer to a byte");
  }
}

std::string PeerCommand(FuzzedDataProvider& input) {
  std::string command(1, static_cast<char>(kTelnetIac));
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:  // an option request
      command += static_cast<char>(input.PickValueInArray({kTelnetWill, kTelnetWont, kTelnetDo, kTelnetDont}));
      command += static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
      break;
    case 1: {  // a subnegotiation, its 0FFh bytes doubled
      command += static_cast<char>(kTelnetSb);
      const std::string parameters = input.ConsumeRandomLengthString(16);
      for (char c : parameters) {
        if (static_cast<std::uint8_t>(c) == kTelnetIac) command += c;
        command += c;
      }
      command += static_cast<char>(kTelnetIac);
      command += static_cast<char>(kTelnetSe);
      break;
    }
    default:  // a command of its own: NOP, data mark, break, GA and the like
      command += static_cast<char>(input.ConsumeIntegralInRange<std::uint8_t>(kTelnetNop, kTelnetSb - 1));
      break;
  }
  return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  TelnetSession session;
  std::string start_reply;
  TelnetStart(session, start_reply);
  std::string data;
  std::string reply;

  if (bytes[0] % 2 == 1) {
    Receive(session, std::string(reinterpret_cast<const char*>(bytes + 1), size - 1), data, reply);
    fuzz_support::Expect(data.size() <= size - 1, "more data than wire bytes");
    ExpectWholeAnswers(reply);
    return 0;
  }

  FuzzedDataProvider input(bytes + 1, size - 1);
  std::string sent;
  std::string wire;
  while (input.remaining_bytes() > 0) {
    if (input.ConsumeBool()) {
      wire += PeerCommand(input);
      continue;
    }
    const auto byte = input.ConsumeIntegral<std::uint8_t>();
    sent += static_cast<char>(byte);
    TelnetEncode(byte, wire);
    if (byte == kTelnetCr) wire += static_cast<char>(kTelnetNul);
  }
  Receive(session, wire, data, reply);
  fuzz_support::Expect(data == sent, "the data did not arrive as sent");
  ExpectWholeAnswers(reply);
  return 0;
}
