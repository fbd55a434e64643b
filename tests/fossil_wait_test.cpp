// The door's blocking wait: it ends on caller input, hang-up, a signal or
// the timeout, and writes the transmit buffer out while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/events/event_wait.h"
#include "platform/line/fossil.h"
#include "platform/process/signals.h"
#include "support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::ScopedFossil;
using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 0;
constexpr int kLongWaitMs = 10000;  // a wait that must end long before this

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    if (peer_thread_.joinable()) peer_thread_.join();
    FossilResetForTests();
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void Load(const std::string& options = "") {
    env_.emplace("fd:" + std::to_string(fds_[0]) + options);
    std::uint8_t revision = 0;
    ASSERT_EQ(FossilInitialise(kFossilInitExtended, kPort, revision), kFossilSignature);
  }
  // Milliseconds one wait took.
  static long TimedWait(int timeout_ms) {
    auto start = std::chrono::steady_clock::now();
    WaitForEvents(timeout_ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  int peer() const { return fds_[1]; }

  int fds_[2] = {-1, -1};
  std::optional<ScopedFossil> env_;
  std::thread peer_thread_;
};

TEST_F(WaitTest, EndsAtTheTimeoutWhenNothingHappens) {
  Load();
  EXPECT_GE(TimedWait(50), 45);
  EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
  EXPECT_LT(TimedWait(0), 1000);
}

TEST_F(WaitTest, EndsOnCallerInput) {
  Load();
  peer_thread_ = std::thread([this] {
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(write(peer(), "a", 1), 1);
  });
  EXPECT_LT(TimedWait(kLongWaitMs), kLongWaitMs / 2);
  EXPECT_TRUE(FossilStatus(kPort) & kFossilRxReady);
  EXPECT_LT(TimedWait(kLongWaitMs), 1000);  // a byte already waiting ends it at once
}

TEST_F(WaitTest, EndsOnHangUp) {
  Load();
  peer_thread_ = std::thread([this] {
    std::this_thread::sleep_for(50ms);
    close(fds_[1]);
    fds_[1] = -1;
  });
  EXPECT_LT(TimedWait(kLongWaitMs), kLongWaitMs / 2);
  EXPECT_FALSE(FossilStatus(kPort) & kFossilCarrier);
}

TEST_F(WaitTest, NegotiationAloneDoesNotEndIt) {
  Load(",telnet");
  char offers[9];
  ASSERT_EQ(read(peer(), offers, sizeof offers), 9);
  peer_thread_ = std::thread([this] {
    const unsigned char request[] = {255, 253, 24};
    ASSERT_EQ(write(peer(), request, sizeof request), 3);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(write(peer(), "k", 1), 1);
  });
  EXPECT_LT(TimedWait(kLongWaitMs), kLongWaitMs / 2);
  EXPECT_TRUE(FossilStatus(kPort) & kFossilRxReady);
  pollfd entry{peer(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, 2000), 1);
  unsigned char reply[3] = {};
  ASSERT_EQ(read(peer(), reply, sizeof reply), 3);
  EXPECT_EQ(reply[1], 252);  // WONT
}

TEST_F(WaitTest, EndsOnASignal) {
  SignalsInstall();
  Load();
  peer_thread_ = std::thread([] {
    std::this_thread::sleep_for(50ms);
    SignalRaiseBreak();
  });
  EXPECT_LT(TimedWait(kLongWaitMs), kLongWaitMs / 2);
  SignalClearBreak();
}

TEST_F(WaitTest, WritesTheBufferOutWhileWaiting) {
  int small = 4096;
  setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Load();
  std::string block(1000, 'x');
  std::size_t sent = 0;
  for (int i = 0; i < 1000; ++i) {
    std::size_t taken = FossilWriteBlock(kPort, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    sent += taken;
    if (taken < block.size()) break;
  }
  ASSERT_TRUE(FossilWantsWrite());
  std::size_t received = 0;
  peer_thread_ = std::thread([this, sent, &received] {
    char buffer[4096];
    while (received < sent) {
      pollfd entry{peer(), POLLIN, 0};
      if (poll(&entry, 1, 2000) <= 0) break;
      ssize_t n = read(peer(), buffer, sizeof buffer);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
  });
  for (int i = 0; i < 50 && FossilWantsWrite(); ++i) WaitForEvents(100);
  peer_thread_.join();
  EXPECT_FALSE(FossilWantsWrite());
  EXPECT_EQ(received, sent);
}

// The wait for room in the transmit buffer: it ends as soon as the peer
// reads, and keys the caller typed meanwhile do not end it.
TEST_F(WaitTest, WaitForOutputEndsWhenThePeerReadsNotOnTypedKeys) {
  int small = 4096;
  setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Load();
  std::string block(kFossilTxBufferSize, 'w');
  while (FossilWriteBlock(kPort, reinterpret_cast<const std::uint8_t*>(block.data()), block.size()) ==
         block.size()) {
  }
  ASSERT_TRUE(FossilWantsWrite());
  ASSERT_EQ(write(peer(), "k", 1), 1);
  auto start = std::chrono::steady_clock::now();
  WaitForPortOutput(300);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 250ms);  // the typed key did not end it

  peer_thread_ = std::thread([this] {
    std::this_thread::sleep_for(50ms);
    char buffer[65536];
    ASSERT_GT(read(peer(), buffer, sizeof buffer), 0);
  });
  start = std::chrono::steady_clock::now();
  WaitForPortOutput(kLongWaitMs);
  waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(kLongWaitMs / 2));
  EXPECT_TRUE(FossilService());  // the key is still there for the door
  EXPECT_TRUE(FossilStatus(kPort) & kFossilRxReady);
}

}  // namespace
