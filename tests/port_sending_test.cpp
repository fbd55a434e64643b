// When the transmit buffer goes out, counted in write calls to a real
// caller on a socket pair: what each thing the door does writes, and what
// the caller has received right after it (read past the driver, which is
// never asked to write for the test).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/events/event_wait.h"
#include "support/terminal_wire.h"
#include "terminal/supervision.h"

namespace {

class SendingTest : public WireFixture {
 public:
  using WireFixture::FillLine;
  using WireFixture::Type;

 protected:
  // Everything on the caller's side now, without the driver writing more.
  std::string Received() {
    std::string out;
    for (;;) {
      pollfd watch{fds_[1], POLLIN, 0};
      if (poll(&watch, 1, kQuietMs) <= 0) break;
      char buffer[65536];
      ssize_t got = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
};

const std::string kText(100, 't');
const std::string kBatch(kFossilTxFlushSize, 'b');

struct Event {
  const char* name;
  bool out_buffer;                      // OUTBUFF=ON
  std::function<void(SendingTest&)> before;  // what is queued first
  std::function<void()> act;            // the event
  std::uint64_t writes;                 // write calls the event makes
  std::string received;                 // what the caller has right after it
  bool caller_reads = true;             // false: the line is full, nothing is read
};

void Queue(const std::string& text) { SendRemoteBlock(text); }

std::vector<Event> Events() {
  return {
      {"a wait writes all that is queued, in one write", false, [](SendingTest&) { Queue(kText); },
       [] { WaitForEvents(0); }, 1, kText},
      {"a wait with nothing queued writes nothing", false, nullptr, [] { WaitForEvents(0); }, 0, ""},
      {"a delay writes all that is queued before it pauses", true, [](SendingTest&) { Queue(kText); },
       [] { DoorDelay(1000); }, 1, kText},
      {"status queries write nothing", false, [](SendingTest&) { Queue(kText); },
       [] {
         for (int i = 0; i < 3; ++i) {
           CarrierPresent();
           RemoteCharReady();
           TransmitIdle();
           usleep(5000);  // long enough for the driver to look at the line
         }
       },
       0, ""},
      {"a batch goes out as it is queued", false, nullptr, [] { Queue(kBatch); }, 1, kBatch},
      {"a block larger than the buffer: a write for each full buffer", false, nullptr,
       [] { Queue(std::string(2 * kFossilTxBufferSize + 100, 'B')); }, 2,
       std::string(2 * kFossilTxBufferSize, 'B')},
      {"a line that takes nothing: one try at the batch, none for each byte after it", true,
       [](SendingTest& test) { test.FillLine(); },
       [] {
         for (std::size_t i = 0; i < kFossilTxFlushSize + 1000; ++i) SendRemoteChar('c');
       },
       1, "", false},
      {"a line that refused a write is not asked again by the waits' service steps", false,
       [](SendingTest& test) {
         test.FillLine();
         Queue(kBatch);
       },
       [] {
         for (int i = 0; i < 3; ++i) WaitForEvents(0);
       },
       0, "", false},
      {"a wait that sees room again writes what was refused, in one write", false,
       [](SendingTest& test) {
         test.FillLine();
         Queue(kBatch);
       },
       [] { WaitForPortOutput(1000); }, 1, kBatch},
      {"program end writes all that is queued", false, [](SendingTest&) { Queue(kText); },
       [] { FossilShutdown(); }, 1, kText},
      {"a character's echo is one write", false, [](SendingTest& test) { test.Type("a\r"); },
       [] { DoorReadLine("", 0, 10); }, 1, "a"},
      {"a backspace's echo is one write", false, [](SendingTest& test) { test.Type("a\b\r"); },
       [] { DoorReadLine("", 0, 10); }, 2, "a\b \b"},
      {"Enter's echo, the line end, is one write", false, [](SendingTest& test) { test.Type("\r"); },
       [] {
         DoorReadLine("", 0, 10);
         WaitForEvents(0);
       },
       1, "\r\n"},
  };
}

TEST_F(SendingTest, WriteCallsPerEvent) {
  for (const Event& e : Events()) {
    SCOPED_TRACE(e.name);
    CallerInfo.AnsiGraphics = false;  // the echo alone on the wire
    CallerInfo.OutBuffer = e.out_buffer;
    if (e.before) e.before(*this);
    if (e.caller_reads) Received();  // anything the steps before wrote
    const std::uint64_t before = FossilWriteCalls();
    e.act();
    EXPECT_EQ(FossilWriteCalls() - before, e.writes);
    if (e.caller_reads) {
      EXPECT_EQ(Received(), e.received);
    }
    TearDown();
    SetUp();
  }
}

// A telnet caller's negotiation answer leaves with the output queued before
// it: the service step reads the line first, then writes once.
TEST_F(SendingTest, ATelnetAnswerLeavesWithTheOutputInOneWrite) {
  FossilResetForTests();
  testing_support::ScopedFossil telnet("fd:" + std::to_string(fds_[0]) + ",telnet");
  ASSERT_TRUE(FossilPresent());
  Received();  // the driver's offers
  Queue(kText);
  const char ask_terminal_type[] = {'\xFF', '\xFD', '\x18'};  // IAC DO TERMINAL-TYPE
  Type(std::string(ask_terminal_type, sizeof ask_terminal_type));
  const std::uint64_t before = FossilWriteCalls();
  WaitForEvents(0);
  EXPECT_EQ(FossilWriteCalls() - before, 1u);
  EXPECT_EQ(Received(), kText + "\xFF\xFC\x18");  // WON'T TERMINAL-TYPE
}

// A TCP caller, on a loopback connection handed over as a descriptor: its
// socket sends each write at once, so the echo of a key is not held back
// until the caller acknowledges the one before.
TEST(TcpCaller, SocketSendsAtOnceAndEachKeyIsEchoedInOneWrite) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  close(listener);

  ResetTerminalState();
  ResetCallerInfo();
  FossilResetForTests();
  {
    testing_support::ScopedFossil fossil("fd:" + std::to_string(door));
    CallerInfo.LocalMode = false;
    CallerInfo.AnsiGraphics = false;
    CallerInfo.TimeLeft = 60;
    ASSERT_TRUE(FossilPresent());
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_EQ(nodelay, 1);

    ASSERT_EQ(write(caller, "ab\b\r", 4), 4);
    const std::uint64_t before = FossilWriteCalls();
    EXPECT_EQ(DoorReadLine("", 0, 10), "a");
    WaitForEvents(0);
    // One write for each key: a, b, the erase, the line end.
    EXPECT_EQ(FossilWriteCalls() - before, 4u);
    std::string got;
    while (got.size() < 7) {
      pollfd watch{caller, POLLIN, 0};
      if (poll(&watch, 1, 2000) <= 0) break;
      char buffer[64];
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, "ab\b \b\r\n");
    FossilResetForTests();
  }
  close(door);
  close(caller);
}

}  // namespace
