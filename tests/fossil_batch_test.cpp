// The transmit buffer against real peers (a socket pair, a pty, pipes on
// standard I/O): what the door sends is queued, and what the peer has
// received after each thing the door does next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/line/fossil.h"
#include "support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::ScopedFossil;

constexpr std::uint16_t kPort = 0;
constexpr int kPeerWaitMs = 2000;

// What the door does.
enum class Act {
  kBlock,         // FossilWriteBlock of the text
  kChar,          // FossilTransmitNoWait of each character
  kCarrierQuery,  // a status query, as the supervision step makes
  kEmptyQuery,    // asks whether the buffer is empty
  kWait,          // the service every wait starts with
  kEnd,           // program end
};

struct Step {
  Act act;
  std::string text;      // door bytes, for kBlock and kChar
  std::string received;  // what the peer has after the step, nothing more
};

struct Case {
  const char* name;
  const char* options;
  std::vector<Step> steps;
};

// `batch`: the line's batch (a tty's is smaller than a pipe's or a socket's).
std::vector<Case> Cases(std::size_t batch) {
  const std::string kBatch(batch, 'b');
  return {
      {"a status query writes nothing; a wait writes it all", "",
       {{Act::kBlock, "abc", ""}, {Act::kCarrierQuery, "", ""}, {Act::kWait, "", "abc"}}},
      {"asking whether the buffer is empty writes nothing", "",
       {{Act::kChar, "x", ""}, {Act::kBlock, "yz", ""}, {Act::kEmptyQuery, "", ""}, {Act::kWait, "", "xyz"}}},
      {"the program end writes it out", "", {{Act::kBlock, "last", ""}, {Act::kEnd, "", "last"}}},
      {"a batch goes out at once, the next one waits", "",
       {{Act::kBlock, kBatch.substr(1), ""}, {Act::kChar, "b", kBatch}, {Act::kBlock, "c", ""},
        {Act::kWait, "", "c"}}},
      {"telnet doubles IAC and counts wire bytes", ",telnet",
       {{Act::kBlock, "\xFF" "a", ""},
        {Act::kWait, "", "\xFF\xFF" "a"},
        {Act::kBlock, std::string(batch / 2, '\xFF'), std::string(batch, '\xFF')}}},
      {"utf8 encodes on the way in", ",utf8",
       {{Act::kBlock, "\xC4\xB3", ""}, {Act::kWait, "", "\u2500\u2502"}}},
      {"telnet and utf8 together", ",utf8,telnet",
       {{Act::kChar, "\xDB", ""}, {Act::kWait, "", "\u2588"}}},
  };
}

// The peer's side: everything already there, never waiting for more than
// `expected` calls for.
std::string PeerTake(int fd, std::size_t expected) {
  std::string got;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int wait_ms = got.size() < expected ? kPeerWaitMs : 0;
    if (poll(&entry, 1, wait_ms) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Runs the steps of a case; returns what the peer had after each step.
std::vector<std::string> RunSteps(const Case& c, int peer) {
  std::vector<std::string> seen;
  std::uint8_t revision = 0;
  if (FossilInitialise(kFossilInitExtended, kPort, revision) != kFossilSignature) return {"no driver"};
  if (std::string(c.options).find("telnet") != std::string::npos) PeerTake(peer, 9);  // the offers
  for (const Step& step : c.steps) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(step.text.data());
    switch (step.act) {
      case Act::kBlock:
        if (FossilWriteBlock(kPort, data, step.text.size()) != step.text.size()) return {"block refused"};
        break;
      case Act::kChar:
        for (std::uint8_t byte : step.text) {
          if (!FossilTransmitNoWait(kPort, byte)) return {"character refused"};
        }
        break;
      case Act::kCarrierQuery:
        for (int i = 0; i < 3; ++i) FossilStatus(kPort);
        break;
      case Act::kEmptyQuery:
        if (FossilStatus(kPort) & kFossilTxEmpty) return {"empty before anything was written"};
        break;
      case Act::kWait:
        FossilService();
        break;
      case Act::kEnd:
        FossilShutdown();
        break;
    }
    seen.push_back(PeerTake(peer, step.received.size()));
  }
  FossilResetForTests();
  return seen;
}

void ExpectSteps(const Case& c, const std::vector<std::string>& seen) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(seen.size(), c.steps.size()) << (seen.empty() ? "" : seen[0]);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], c.steps[i].received) << "step " << i;
}

TEST(TransmitBuffer, OnASocketPair) {
  for (const Case& c : Cases(kFossilTxFlushSize)) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::vector<std::string> seen;
    {
      ScopedFossil env("fd:" + std::to_string(fds[0]) + c.options);
      seen = RunSteps(c, fds[1]);
    }
    ExpectSteps(c, seen);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(TransmitBuffer, OnAPty) {
  for (const Case& c : Cases(kFossilTtyTxFlushSize)) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::vector<std::string> seen;
    {
      ScopedFossil env("fd:" + std::to_string(slave) + c.options);
      seen = RunSteps(c, master);
    }
    ExpectSteps(c, seen);
    close(slave);
    close(master);
  }
}

// Standard input and output are pipes while the steps run; the test's own
// output waits until they are back.
TEST(TransmitBuffer, OnPipesAsStandardIo) {
  for (const Case& c : Cases(kFossilTxFlushSize)) {
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    const int saved_in = dup(STDIN_FILENO);
    const int saved_out = dup(STDOUT_FILENO);
    std::fflush(stdout);
    dup2(to_door[0], STDIN_FILENO);
    dup2(from_door[1], STDOUT_FILENO);
    std::vector<std::string> seen;
    {
      ScopedFossil env(std::string("stdio") + c.options);
      seen = RunSteps(c, from_door[0]);
    }
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    for (int fd : {saved_in, saved_out, to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
    ExpectSteps(c, seen);
  }
}

// A telnet line takes door bytes while its buffer is not full, an IAC
// counting two wire bytes: what the buffer holds at the edge, and what
// reaches the caller once the line takes it.
TEST(TransmitBuffer, TelnetFillsTheBufferUpToItsEdge) {
  const std::size_t size = kFossilTxBufferSize;
  const std::string iac(1, '\xFF');
  struct Edge {
    const char* name;
    std::string block;
    std::size_t taken;
    std::string wire;
  };
  const std::vector<Edge> edges = {
      {"an IAC on the last free byte is taken whole", std::string(size - 1, 'a') + iac + "b", size,
       std::string(size - 1, 'a') + iac + iac},
      {"a full buffer takes no IAC after it", std::string(size, 'a') + iac, size, std::string(size, 'a')},
      {"IACs alone: half as many door bytes", std::string(size / 2 + 1, '\xFF'), size / 2,
       std::string(size, '\xFF')},
      {"runs between IACs", "ab" + iac + "c" + iac + iac + "d", 7, "ab" + iac + iac + "c" + iac + iac + iac + iac + "d"},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
      ScopedFossil env("fd:" + std::to_string(fds[0]) + ",telnet");
      std::uint8_t revision = 0;
      ASSERT_EQ(FossilInitialise(kFossilInitExtended, kPort, revision), kFossilSignature);
      // The line takes nothing more: the door's block stays in its buffer.
      const std::string filler(4096, 'x');
      while (send(fds[0], filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
      }
      const auto* data = reinterpret_cast<const std::uint8_t*>(e.block.data());
      EXPECT_EQ(FossilWriteBlock(kPort, data, e.block.size()), e.taken);
      while (!PeerTake(fds[1], 0).empty()) {  // the offers and the filler: the line has room again
      }
      ASSERT_TRUE(FossilDrain(kPeerWaitMs));
      EXPECT_EQ(PeerTake(fds[1], e.wire.size()), e.wire);
      FossilResetForTests();
    }
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
