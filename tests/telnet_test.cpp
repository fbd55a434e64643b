// The telnet receiver and encoder: data, commands, negotiation answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/telnet.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

constexpr int IAC = kTelnetIac, WILL = kTelnetWill, WONT = kTelnetWont, DO = kTelnetDo,
              DONT = kTelnetDont, SB = kTelnetSb, SE = kTelnetSe, NOP = kTelnetNop;
constexpr int BINARY = kTelnetOptionBinary, ECHO_ = kTelnetOptionEcho, SGA = kTelnetOptionSga;
constexpr int TTYPE = 24, NAWS = 31;

struct DecodeCase {
  const char* name;
  std::string wire;
  std::string data;
  std::string reply;
};

// A session as the driver opens it: our offers are out and unanswered.
TelnetSession StartedSession() {
  TelnetSession session;
  std::string offers;
  TelnetStart(session, offers);
  return session;
}

TEST(TelnetReceive, DecodesTable) {
  const std::vector<DecodeCase> cases = {
      {"plain", "abc", "abc", ""},
      {"iac iac", B({'a', IAC, IAC, 'b'}), B({'a', 0xFF, 'b'}), ""},
      {"nop consumed", B({'a', IAC, NOP, 'b'}), "ab", ""},
      {"subnegotiation consumed", B({IAC, SB, TTYPE, 1, 'x', IAC, SE, 'y'}), "y", ""},
      {"escaped iac in subnegotiation", B({IAC, SB, TTYPE, IAC, IAC, SE, IAC, SE, 'y'}), "y", ""},
      {"command ends subnegotiation", B({IAC, SB, TTYPE, 1, IAC, WILL, 5, 'y'}), "y", B({IAC, DONT, 5})},
      {"cr nul", B({'a', '\r', 0, 'b'}), "a\rb", ""},
      {"cr lf", B({'a', '\r', '\n', 'b'}), "a\rb", ""},
      {"cr alone", B({'\r', 'b'}), "\rb", ""},
      {"cr cr lf", B({'\r', '\r', '\n'}), "\r\r", ""},
      {"lf alone", B({'\n'}), "\n", ""},
      {"cr then iac iac", B({'\r', IAC, IAC}), B({'\r', 0xFF}), ""},
      {"cr at the end waits for nothing", B({'\r'}), "\r", ""},
      {"confirms our echo", B({IAC, DO, ECHO_}), "", ""},
      {"confirms our sga both ways", B({IAC, DO, SGA, IAC, WILL, SGA}), "", ""},
      {"agrees to binary both ways", B({IAC, DO, BINARY, IAC, WILL, BINARY}), "",
       B({IAC, WILL, BINARY, IAC, DO, BINARY})},
      {"refuses other options", B({IAC, DO, TTYPE, IAC, WILL, NAWS}), "", B({IAC, WONT, TTYPE, IAC, DONT, NAWS})},
      {"refuses the peer's echo", B({IAC, WILL, ECHO_}), "", B({IAC, DONT, ECHO_})},
      {"no answer to a repeated request", B({IAC, DO, BINARY, IAC, DO, BINARY}), "", B({IAC, WILL, BINARY})},
      {"refusal of our offer is not answered", B({IAC, DONT, ECHO_, IAC, DONT, ECHO_}), "", ""},
      {"switching off is acknowledged", B({IAC, DO, BINARY, IAC, DONT, BINARY}), "",
       B({IAC, WILL, BINARY, IAC, WONT, BINARY})},
      {"off stays quiet", B({IAC, WONT, TTYPE, IAC, DONT, TTYPE}), "", ""},
      {"data around negotiation", B({'a', IAC, DO, TTYPE, 'b'}), "ab", B({IAC, WONT, TTYPE})},
  };
  for (const DecodeCase& c : cases) {
    TelnetSession session = StartedSession();
    std::string data, reply;
    for (char byte : c.wire) TelnetReceive(session, static_cast<std::uint8_t>(byte), data, reply);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
  }
}

TEST(TelnetStart, OffersEchoAndSuppressGoAhead) {
  TelnetSession session;
  std::string offers;
  TelnetStart(session, offers);
  EXPECT_EQ(offers, B({IAC, WILL, ECHO_, IAC, WILL, SGA, IAC, DO, SGA}));
}

TEST(TelnetEncode, DoublesIacOnly) {
  std::string wire;
  for (int b : std::initializer_list<int>{0x00, 'A', 0x0D, 0xFE, 0xFF}) TelnetEncode(static_cast<std::uint8_t>(b), wire);
  EXPECT_EQ(wire, B({0x00, 'A', 0x0D, 0xFE, 0xFF, 0xFF}));
}

// Two ends with these rules, one opening, must fall quiet: no loop.
TEST(TelnetNegotiation, TwoEndsFallQuiet) {
  TelnetSession a, b;
  std::string to_b, to_a;
  TelnetStart(a, to_b);
  std::string request = B({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, TTYPE});
  to_b += request;
  int rounds = 0;
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    std::string data, next_to_a, next_to_b;
    for (char c : to_b) TelnetReceive(b, static_cast<std::uint8_t>(c), data, next_to_a);
    for (char c : to_a) TelnetReceive(a, static_cast<std::uint8_t>(c), data, next_to_b);
    EXPECT_TRUE(data.empty());
    to_a = next_to_a;
    to_b = next_to_b;
    ++rounds;
  }
  EXPECT_LT(rounds, 10);
  EXPECT_EQ(a.local[SGA], TelnetOptionState::kYes);
  EXPECT_EQ(a.remote[SGA], TelnetOptionState::kYes);
  EXPECT_EQ(a.local[ECHO_], TelnetOptionState::kNo);  // b refuses a peer that echoes
  EXPECT_EQ(b.local[BINARY], TelnetOptionState::kYes);
}

}  // namespace
