// The FOSSIL driver stand-in against real peers: a socket pair and a pty.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/line/fossil.h"
#include "platform/process/signals.h"
#include "support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::ScopedFossil;

constexpr std::uint16_t kPort = 0;
constexpr int kPeerWaitMs = 2000;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Reads from the peer until `count` bytes came or the wait runs out.
std::string PeerRead(int fd, std::size_t count, int wait_ms = kPeerWaitMs) {
  std::string got;
  while (got.size() < count) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, wait_ms) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void PeerSend(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Everything the driver has decoded for the door so far, after it looked at
// the line as every wait does (a status query looks only every few ms).
std::string DoorReceiveAll() {
  FossilService();
  std::string got;
  while (FossilStatus(kPort) & kFossilRxReady) got.push_back(static_cast<char>(FossilReceive(kPort)));
  return got;
}

bool Open() {
  std::uint8_t revision = 0;
  return FossilInitialise(kFossilInitExtended, kPort, revision) == kFossilSignature;
}

// A door on one end of a socket pair, the caller on the other.
class FossilSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    FossilResetForTests();
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void Load(const std::string& options = "") {
    env_.emplace("fd:" + std::to_string(door()) + options);
    ASSERT_TRUE(Open());
  }
  void ClosePeer() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int door() const { return fds_[0]; }
  int peer() const { return fds_[1]; }

  int fds_[2] = {-1, -1};
  std::optional<ScopedFossil> env_;
};

TEST(FossilParseConfig, Table) {
  struct Case {
    const char* value;
    bool valid;
    FossilKind kind;
    int fd;
    bool telnet;
    bool utf8;
    bool nocd = false;
  };
  const std::vector<Case> cases = {
      {"", false, FossilKind::kStdio, -1, false, false},
      {"stdio", true, FossilKind::kStdio, -1, false, false},
      {"/dev/ttyS1,nocd", true, FossilKind::kDevice, -1, false, false, true},
      {"/dev/ttyS1,utf8,nocd,telnet", true, FossilKind::kDevice, -1, true, true, true},
      {"stdio,utf8,telnet", true, FossilKind::kStdio, -1, true, true},
      {"fd:3,telnet", true, FossilKind::kDescriptor, 3, true, false},
      {"fd:12", true, FossilKind::kDescriptor, 12, false, false},
      {"/dev/ttyS0,utf8", true, FossilKind::kDevice, -1, false, true},
      {"fd:", false, FossilKind::kStdio, -1, false, false},
      {"fd:3x", false, FossilKind::kStdio, -1, false, false},
      {"fd:-1", false, FossilKind::kStdio, -1, false, false},
      {"modem", false, FossilKind::kStdio, -1, false, false},
      {"stdio,zmodem", false, FossilKind::kStdio, -1, false, false},
      {"stdio,", false, FossilKind::kStdio, -1, false, false},
  };
  for (const Case& c : cases) {
    std::optional<FossilConfig> config = FossilParseConfig(c.value);
    ASSERT_EQ(config.has_value(), c.valid) << c.value;
    if (!config) continue;
    EXPECT_EQ(config->kind, c.kind) << c.value;
    EXPECT_EQ(config->fd, c.fd) << c.value;
    EXPECT_EQ(config->telnet, c.telnet) << c.value;
    EXPECT_EQ(config->utf8, c.utf8) << c.value;
    EXPECT_EQ(config->nocd, c.nocd) << c.value;
  }
}

TEST(FossilInitialise, NoDriverWithoutUsableValue) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::vector<std::optional<std::string>> values = {
      std::nullopt, "", "modem", "fd:999", "fd:" + std::to_string(pipe_fds[0]), "/nonexistent/tty"};
  for (const auto& value : values) {
    ScopedFossil env(value);
    std::uint8_t revision = 0;
    EXPECT_NE(FossilInitialise(kFossilInitExtended, kPort, revision), kFossilSignature) << value.value_or("unset");
    EXPECT_EQ(FossilInputFd(), -1);
    FossilResetForTests();
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(FossilSocketTest, ProbeOpensNothingThenInitialiseOpensOnce) {
  ScopedFossil env("fd:" + std::to_string(door()));
  std::uint8_t revision = 0;
  EXPECT_EQ(FossilInitialise(kFossilInitExtended, kFossilProbePort, revision), kFossilSignature);
  EXPECT_EQ(FossilInputFd(), -1);
  EXPECT_NE(FossilInitialise(0x05, kPort, revision), kFossilSignature);
  EXPECT_EQ(FossilInitialise(kFossilInitStandard, kPort, revision), kFossilSignature);
  EXPECT_EQ(revision, kFossilRevision);
  EXPECT_EQ(FossilInputFd(), door());
  EXPECT_EQ(FossilInitialise(kFossilInitExtended, 3, revision), kFossilSignature);
  EXPECT_EQ(FossilInputFd(), door());
  EXPECT_FALSE(FossilUsesStdio());
}

TEST_F(FossilSocketTest, BytesArriveExactlyBothWays) {
  Load();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto* data = reinterpret_cast<const std::uint8_t*>(all.data());
  EXPECT_EQ(FossilWriteBlock(kPort, data, all.size()), all.size());
  EXPECT_TRUE(FossilTransmitNoWait(kPort, 0xFF));
  EXPECT_TRUE(FossilTransmitNoWait(kPort, '\r'));
  EXPECT_TRUE(FossilDrain(kPeerWaitMs));
  EXPECT_EQ(PeerRead(peer(), all.size() + 2), all + "\xFF\r");
  EXPECT_EQ(FossilStatus(kPort) & (kFossilTxEmpty | kFossilTxNotFull | kFossilCarrier),
            kFossilTxEmpty | kFossilTxNotFull | kFossilCarrier);

  PeerSend(peer(), all);
  EXPECT_EQ(DoorReceiveAll(), all);
}

// What the caller sent before the end reaches the door first; the carrier is
// lost once it is taken, and stays lost. The end comes in the same read as
// the bytes, or in a later one.
TEST_F(FossilSocketTest, CarrierLostAtEndOfInputOnceTheBytesBeforeItAreTaken) {
  for (bool later_read : {false, true}) {
    SCOPED_TRACE(later_read ? "end in a later read" : "end in the same read");
    if (fds_[0] < 0) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    }
    Load();
    PeerSend(peer(), "xy");
    if (later_read) {
      EXPECT_TRUE(FossilService());
      EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
    }
    ClosePeer();
    FossilService();
    std::uint16_t status = FossilStatus(kPort);
    EXPECT_TRUE(status & kFossilCarrier);
    EXPECT_TRUE(status & kFossilRxReady);
    EXPECT_EQ(FossilInputFd(), -1);  // nothing more to wait for
    EXPECT_EQ(FossilReceive(kPort), 'x');
    EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
    EXPECT_TRUE(FossilCarrierDetect(kPort));
    EXPECT_EQ(FossilReceive(kPort), 'y');
    EXPECT_FALSE(FossilCarrierDetect(kPort));
    status = FossilStatus(kPort);
    EXPECT_FALSE(status & kFossilCarrier);
    EXPECT_FALSE(status & kFossilRxReady);
    // Output after the loss goes nowhere instead of jamming the door.
    EXPECT_TRUE(FossilTransmitNoWait(kPort, 'a'));
    EXPECT_FALSE(FossilStatus(kPort) & kFossilCarrier);
    FossilResetForTests();
    close(fds_[0]);
    fds_[0] = -1;
  }
}

TEST_F(FossilSocketTest, CarrierLostWhenPeerShutsItsSide) {
  Load();
  ASSERT_EQ(shutdown(peer(), SHUT_WR), 0);
  EXPECT_FALSE(FossilStatus(kPort) & kFossilCarrier);
  EXPECT_FALSE(FossilCarrierDetect(kPort));
  FossilResetForTests();
  EXPECT_FALSE(FossilCarrierDetect(kPort));  // no port open: no carrier, as the status word says
}

TEST_F(FossilSocketTest, PeerThatNeverReadsFillsTheBufferWithoutBlocking) {
  int small = 4096;
  setsockopt(door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(peer(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Load();
  std::string sent;
  std::vector<std::uint8_t> block(1000);
  int rounds = 0;
  for (; rounds < 10000; ++rounds) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>((sent.size() + i) % 251);
    std::size_t taken = FossilWriteBlock(kPort, block.data(), block.size());
    sent.append(reinterpret_cast<const char*>(block.data()), taken);
    if (taken == 0) break;
  }
  ASSERT_LT(rounds, 10000) << "the buffer never filled";
  EXPECT_FALSE(FossilTransmitNoWait(kPort, 'z'));
  std::uint16_t status = FossilStatus(kPort);
  EXPECT_FALSE(status & kFossilTxNotFull);
  EXPECT_FALSE(status & kFossilTxEmpty);
  EXPECT_TRUE(status & kFossilCarrier);
  EXPECT_TRUE(FossilWantsWrite());
  EXPECT_FALSE(FossilDrain(100));

  // Once the caller reads, everything arrives in order.
  std::string got;
  for (int i = 0; i < 1000 && got.size() < sent.size(); ++i) {
    got += PeerRead(peer(), sent.size() - got.size(), 10);
    FossilDrain(10);
  }
  EXPECT_EQ(got, sent);
  EXPECT_TRUE(FossilDrain(0));
}

// Sends the wire bytes in two reads split at every position and collects
// what the door gets and what the peer is answered.
void CheckSplitDecoding(int door_fd, int peer_fd, const std::string& options,
                        const std::string& wire, const std::string& data, const std::string& reply,
                        std::size_t offer_size) {
  for (std::size_t split = 0; split <= wire.size(); ++split) {
    ScopedFossil env("fd:" + std::to_string(door_fd) + options);
    ASSERT_TRUE(Open());
    EXPECT_EQ(PeerRead(peer_fd, offer_size).size(), offer_size);
    PeerSend(peer_fd, wire.substr(0, split));
    std::string got = DoorReceiveAll();
    PeerSend(peer_fd, wire.substr(split));
    got += DoorReceiveAll();
    EXPECT_EQ(got, data) << "split at " << split;
    EXPECT_TRUE(FossilDrain(kPeerWaitMs));
    EXPECT_EQ(PeerRead(peer_fd, reply.size()), reply) << "split at " << split;
    FossilResetForTests();
  }
}

TEST_F(FossilSocketTest, TelnetLine) {
  Load(",telnet");
  const std::string offers = B({255, 251, 1, 255, 251, 3, 255, 253, 3});
  EXPECT_EQ(PeerRead(peer(), offers.size()), offers);
  EXPECT_TRUE(FossilTransmitNoWait(kPort, 0xFF));
  EXPECT_TRUE(FossilTransmitNoWait(kPort, 'A'));
  EXPECT_TRUE(FossilDrain(kPeerWaitMs));
  EXPECT_EQ(PeerRead(peer(), 3), B({255, 255, 'A'}));
  FossilResetForTests();

  const std::string wire = B({'a', 255, 255, '\r', 0, 'b', '\r', '\n', 255, 250, 24, 1, 255, 240,
                              255, 253, 24, 255, 253, 1, 'c', '\r'});
  CheckSplitDecoding(door(), peer(), ",telnet", wire, B({'a', 0xFF, '\r', 'b', '\r', 'c', '\r'}),
                     B({255, 252, 24}), offers.size());
}

TEST_F(FossilSocketTest, Utf8Line) {
  Load(",utf8");
  const std::string door_out = "\x1B[1;33m\xC4\xB3\r\n";
  EXPECT_EQ(FossilWriteBlock(kPort, reinterpret_cast<const std::uint8_t*>(door_out.data()), door_out.size()),
            door_out.size());
  EXPECT_TRUE(FossilDrain(kPeerWaitMs));
  const std::string expected = "\x1B[1;33m\u2500\u2502\r\n";
  EXPECT_EQ(PeerRead(peer(), expected.size()), expected);
  FossilResetForTests();

  CheckSplitDecoding(door(), peer(), ",utf8", "a\u2500\u00E9\u20AC", "a\xC4\x82\u20AC", "", 0);
}

TEST_F(FossilSocketTest, TelnetAndUtf8Together) {
  Load(",utf8,telnet");
  EXPECT_EQ(PeerRead(peer(), 9).size(), 9u);
  PeerSend(peer(), B({255, 253, 0}) + "\u2500");
  EXPECT_EQ(DoorReceiveAll(), "\xC4");
  EXPECT_TRUE(FossilDrain(kPeerWaitMs));
  EXPECT_EQ(PeerRead(peer(), 3), B({255, 251, 0}));
}

TEST_F(FossilSocketTest, CarrierLostWhenHangupSignalIsPending) {
  // SIGHUP leaves a flag for the whole process: look at it in a child.
  EXPECT_EXIT(
      {
        SignalsInstall();
        Load();
        bool before = FossilStatus(kPort) & kFossilCarrier;
        raise(SIGHUP);
        bool after = FossilStatus(kPort) & kFossilCarrier;
        std::_Exit(before && !after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A pty, as BBS packages give their doors: cooked until the driver opens it.
class FossilPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    cooked_.c_lflag |= ICANON | ECHO;
    cooked_.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &cooked_), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    env_.emplace("fd:" + std::to_string(slave_));
  }
  void TearDown() override {
    FossilResetForTests();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  std::optional<ScopedFossil> env_;
};

TEST_F(FossilPtyTest, RawForTheCallAndRestoredAtShutdown) {
  ASSERT_TRUE(Open());
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&cooked_));

  const std::string out = "a\nb\x1B[2J";
  EXPECT_EQ(FossilWriteBlock(kPort, reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), out.size());
  EXPECT_TRUE(FossilDrain(kPeerWaitMs));
  EXPECT_EQ(PeerRead(master_, out.size()), out);  // no CR added, nothing echoed
  PeerSend(master_, "x");
  EXPECT_EQ(FossilReceive(kPort), 'x');  // no line to wait for

  FossilShutdown();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, cooked_.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked_.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked_.c_oflag);
  EXPECT_EQ(after.c_cflag, cooked_.c_cflag);
  EXPECT_FALSE(fcntl(slave_, F_GETFL) & O_NONBLOCK);
}

TEST_F(FossilPtyTest, CarrierLostWhenTheOtherSideHangsUp) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
  close(master_);
  master_ = -1;
  EXPECT_TRUE(FossilService());
  EXPECT_FALSE(FossilStatus(kPort) & kFossilCarrier);
}

// A pty named as a serial device, as a virtual modem offers one: it has no
// modem-status lines, so the carrier is judged by hang-up and end of input;
// with nocd DCD is not asked for at all.
TEST_F(FossilPtyTest, DeviceWithoutModemStatusLinesKeepsTheCarrierUntilHangUp) {
  for (const char* options : {"", ",nocd"}) {
    SCOPED_TRACE(options);
    if (master_ < 0) SetUp();
    ScopedFossil device(std::string(ptsname(master_)) + options);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(FossilService());
    EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
    PeerSend(master_, "k");
    EXPECT_EQ(DoorReceiveAll(), "k");
    const std::string out = "ok\r\n";
    EXPECT_EQ(FossilWriteBlock(kPort, reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), out.size());
    EXPECT_TRUE(FossilDrain(kPeerWaitMs));
    EXPECT_EQ(PeerRead(master_, out.size()), out);
    EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
    close(master_);
    master_ = -1;
    EXPECT_TRUE(FossilService());
    EXPECT_FALSE(FossilStatus(kPort) & kFossilCarrier);
    FossilResetForTests();
    close(slave_);
    slave_ = -1;
  }
}

// The modem-status lines a serial device reports, as the test sets them.
int modem_lines = 0;
int modem_status_reads = 0;
int TestModemStatus(int, int* lines) {
  ++modem_status_reads;
  *lines = modem_lines;
  return 0;
}

// A serial device whose modem reports DCD: the carrier is there while DCD is
// up and goes when it drops, though the line itself stays open; with nocd
// DCD is never asked for.
TEST_F(FossilPtyTest, DcdDroppingOnASerialDeviceIsACarrierLoss) {
  FossilSetModemStatusReadForTests(TestModemStatus);
  struct SystemReadAfterwards {
    ~SystemReadAfterwards() { FossilSetModemStatusReadForTests(nullptr); }
  } system_read_afterwards;
  for (const bool nocd : {false, true}) {
    SCOPED_TRACE(nocd ? "nocd" : "DCD counts");
    if (master_ < 0) SetUp();
    modem_lines = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
    modem_status_reads = 0;
    ScopedFossil device(std::string(ptsname(master_)) + (nocd ? ",nocd" : ""));
    ASSERT_TRUE(Open());
    EXPECT_FALSE(FossilService());
    EXPECT_TRUE(FossilStatus(kPort) & kFossilCarrier);
    modem_lines = TIOCM_DSR | TIOCM_CTS;
    FossilService();
    EXPECT_EQ((FossilStatus(kPort) & kFossilCarrier) != 0, nocd);
    EXPECT_EQ(modem_status_reads > 0, !nocd);
    FossilResetForTests();
    close(master_);
    master_ = -1;
    close(slave_);
    slave_ = -1;
  }
}

// Standard input and output as the port, in a child so the test's own
// descriptors stay as they are.
TEST(FossilStdio, ServesStandardIoAndRestoresIt) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  ASSERT_EQ(write(to_door[1], "k", 1), 1);
  EXPECT_EXIT(
      {
        dup2(to_door[0], STDIN_FILENO);
        dup2(from_door[1], STDOUT_FILENO);
        ScopedFossil env("stdio");
        bool ok = FossilUsesStdio() && Open() && FossilReceive(kPort) == 'k';
        ok = ok && FossilTransmitNoWait(kPort, 'o') && FossilTransmitNoWait(kPort, 'k');
        ok = ok && (fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK);
        FossilShutdown();
        ok = ok && !(fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(PeerRead(from_door[0], 2), "ok");
  for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
}

}  // namespace
