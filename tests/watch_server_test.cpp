// The door's side of the watch socket, in process, with real watchers on
// the socket: the modes, the whole screen at once and then only the rows
// that changed, keys into the console's queue, a stalled watcher that is
// never waited for, a malformed one dropped alone, other users refused, a
// stale socket replaced and the socket gone at the end.
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"
#include "platform/watch/watch_client.h"
#include "platform/watch/watch_protocol.h"
#include "platform/watch/watch_server.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr int kNobody = 65534;

// A watcher's copy of the door's screen, rebuilt from what it was sent.
struct Mirror {
  int fd = -1;
  WatchDecoder decoder{WatchPeer::kDoor, "", false};
  std::array<std::uint8_t, kScreenBytes> cells{};
  int column = 0;
  int row = 0;
  std::vector<WatchMessage> messages;  // every message so far
  std::size_t rows_received = 0;
  bool closed = false;

  // Takes what has come, waiting up to wait_ms for the first of it.
  void Take(int wait_ms) {
    for (int wait = wait_ms;; wait = 0) {
      std::vector<WatchMessage> got;
      const WatchReadStatus status = WatchRead(fd, wait, decoder, got);
      for (const WatchMessage& message : got) {
        if (message.type == WatchMessageType::kRow) {
          ++rows_received;
          const int index = static_cast<std::uint8_t>(message.payload[0]);
          std::memcpy(cells.data() + index * kWatchRowBytes, message.payload.data() + 1, kWatchRowBytes);
        } else if (message.type == WatchMessageType::kCursor) {
          column = static_cast<std::uint8_t>(message.payload[0]);
          row = static_cast<std::uint8_t>(message.payload[1]);
        }
        messages.push_back(message);
      }
      if (status == WatchReadStatus::kClosed || status == WatchReadStatus::kMalformed) closed = true;
      if (status != WatchReadStatus::kData) return;
    }
  }
  bool SameAsScreen() const { return std::memcmp(cells.data(), VideoBase(), kScreenBytes) == 0; }
  bool Has(WatchMessageType type) const {
    for (const WatchMessage& message : messages) {
      if (message.type == type) return true;
    }
    return false;
  }
};

class WatchServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenReset();
    SignalClearBreak();
    while (ConsoleKeyPressed()) ConsoleReadKey();
  }
  void TearDown() override {
    WatchServerClose(0);
    for (Mirror& mirror : mirrors_) WatchDisconnect(mirror.fd);
    SignalClearBreak();
    while (ConsoleKeyPressed()) ConsoleReadKey();
  }

  std::string Path() const { return WatchSocketPath(dir_.str(), 2); }
  void Open() { ASSERT_EQ(WatchServerOpen(dir_.str(), 2, "Jan de Vries").status, WatchOpenStatus::kOpen); }

  // A watcher, let in and sent its first screen.
  Mirror& Attach() {
    WatchConnection connection = WatchConnect(Path());
    EXPECT_EQ(connection.status, WatchConnectStatus::kConnected) << connection.problem;
    mirrors_.push_back(Mirror{});
    mirrors_.back().fd = connection.fd;
    WatchServerPublish();
    mirrors_.back().Take(1000);
    return mirrors_.back();
  }

  // Serves the door's side once, as a wait of the door would.
  bool Serve(int wait_ms = 0) {
    std::array<pollfd, kWatchPollEntries> entries{};
    const int count = WatchServerPollEntries(entries.data(), true);
    if (poll(entries.data(), count, wait_ms) <= 0) return false;
    return WatchServerServe(entries.data(), count);
  }

  TempDir dir_;
  std::deque<Mirror> mirrors_;  // references stay good as watchers are added
};

TEST_F(WatchServer, TheDirectoryAndTheSocketAreForTheDoorsUserAndGroupOnly) {
  for (unsigned mask : {0000u, 0077u, 0027u}) {
    testing_support::ScopedUmask umask(mask);
    fs::remove_all(dir_.path() / "watch");
    Open();
    EXPECT_EQ(testing_support::FileModeBits(dir_.path() / "watch"), 0770u) << mask;
    EXPECT_EQ(testing_support::FileModeBits(Path()), 0660u) << mask;
    EXPECT_TRUE(fs::is_socket(Path()));
    WatchServerClose(0);
  }
}

TEST_F(WatchServer, AWatcherGetsTheWholeScreenAtOnceThenOnlyWhatChanged) {
  ScreenGotoXY(1, 3);
  ScreenWrite("Welkom");
  Open();
  Mirror& first = Attach();
  ASSERT_FALSE(first.messages.empty());
  EXPECT_EQ(first.messages.front().type, WatchMessageType::kHello);
  EXPECT_EQ(WatchReadHello(first.messages.front().payload).node, 2);
  EXPECT_EQ(WatchReadHello(first.messages.front().payload).caller_name, "Jan de Vries");
  EXPECT_EQ(first.rows_received, static_cast<std::size_t>(kScreenRows));
  EXPECT_TRUE(first.SameAsScreen());
  EXPECT_EQ(first.column, 7);
  EXPECT_EQ(first.row, 3);

  // Nothing changed: nothing is sent.
  WatchServerPublish();
  first.Take(100);
  EXPECT_EQ(first.rows_received, static_cast<std::size_t>(kScreenRows));

  ScreenGotoXY(10, 12);
  ScreenWrite("Adres");
  ScreenWriteChar(7);
  WatchServerPublish();
  first.Take(1000);
  EXPECT_EQ(first.rows_received, static_cast<std::size_t>(kScreenRows) + 1);
  EXPECT_TRUE(first.SameAsScreen());
  EXPECT_EQ(first.column, 15);
  EXPECT_EQ(first.row, 12);
  EXPECT_TRUE(first.Has(WatchMessageType::kRing));

  // A second watcher sees the same cells.
  Mirror& second = Attach();
  EXPECT_TRUE(second.SameAsScreen());
  EXPECT_EQ(WatchServerWatcherCount(), 2);
}

TEST_F(WatchServer, KeysGoIntoTheConsolesQueueAndCtrlCBreaks) {
  Open();
  Mirror& watcher = Attach();
  std::string keys;
  const std::uint8_t letter[1] = {'a'};
  const std::uint8_t f2[2] = {0, 0x3C};
  const std::uint8_t ctrl_c[1] = {3};
  WatchAppendKey(keys, letter, 1);
  WatchAppendKey(keys, f2, 2);
  ASSERT_TRUE(WatchSend(watcher.fd, keys));
  ASSERT_TRUE(Serve(1000));
  ASSERT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), 0x3C);
  EXPECT_FALSE(ConsoleKeyPressed());

  keys.clear();
  WatchAppendKey(keys, ctrl_c, 1);
  ASSERT_TRUE(WatchSend(watcher.fd, keys));
  Serve(1000);
  EXPECT_TRUE(SignalBreakPending());
}

// Anything but keys, or too much at once, drops that watcher; the others
// and the call go on.
TEST_F(WatchServer, AMalformedMessageDropsThatWatcherAlone) {
  Open();
  Mirror& bad = Attach();
  Mirror& good = Attach();
  ASSERT_TRUE(WatchSend(bad.fd, std::string("\x02\xA1\x00", 3) + std::string(161, 'x')));
  Serve(1000);
  bad.Take(1000);
  EXPECT_TRUE(bad.closed);
  EXPECT_EQ(WatchServerWatcherCount(), 1);
  EXPECT_FALSE(ConsoleKeyPressed());

  ScreenWrite("verder");
  WatchServerPublish();
  good.Take(1000);
  EXPECT_TRUE(good.SameAsScreen());
  EXPECT_FALSE(good.closed);
}

// A watcher that stops reading is never waited for and holds no backlog:
// when it reads again it gets the screen as it is by then.
TEST_F(WatchServer, AStalledWatcherGetsTheScreenAsItIsWhenItReadsAgain) {
  Open();
  Mirror& stalled = Attach();
  const std::size_t rows_before = stalled.rows_received;
  constexpr int kScreens = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kScreens; ++i) {
    ScreenClear();
    for (int row = 1; row <= kScreenRows - 1; ++row) ScreenWrite("screen " + std::to_string(i) + "\r\n");
    WatchServerPublish();
  }
  // Two thousand whole screens would be 8 MB: the watcher is sent a few.
  std::size_t taken = 0;
  for (int round = 0; round < 100 && !stalled.SameAsScreen(); ++round) {
    stalled.Take(10);
    Serve(10);
    taken = stalled.rows_received - rows_before;
  }
  EXPECT_TRUE(stalled.SameAsScreen());
  EXPECT_LT(taken, 10u * kScreenRows) << "rows sent to the stalled watcher";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

bool NoticeSays(const Mirror& mirror, const std::string& text) {
  for (const WatchMessage& message : mirror.messages) {
    if (message.type == WatchMessageType::kNotice && message.payload.find(text) != std::string::npos) return true;
  }
  return false;
}

// How a watcher watches: with keys, read-only (its keys go nowhere, Ctrl-C
// and the F-keys included), or for the list only (neither told nor
// listed). The others are told when a watcher comes and goes; the screen
// memory, which is what the status line and the caller's screen are, never
// holds a notice.
TEST_F(WatchServer, ReadOnlyWatchersNoticesAndTheList) {
  ScreenWrite("Welkom");
  Open();
  std::array<std::uint8_t, kScreenBytes> screen{};
  std::memcpy(screen.data(), VideoBase(), kScreenBytes);
  const auto join = [](Mirror& mirror, std::uint8_t flags) {
    std::string out;
    WatchAppendJoin(out, flags);
    ASSERT_TRUE(WatchSend(mirror.fd, out));
  };
  const auto serve_until = [&](Mirror& mirror, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      Serve(50);
      WatchServerPublish();
      mirror.Take(50);
    }
    return done();
  };
  Mirror& with_keys = Attach();
  join(with_keys, 0);
  Mirror& reader = Attach();
  join(reader, kWatchJoinReadOnly);
  EXPECT_TRUE(serve_until(with_keys, [&] { return NoticeSays(with_keys, " watches (read-only)"); }));

  std::string keys;
  const std::uint8_t letter[1] = {'x'};
  const std::uint8_t f2[2] = {0, 0x3C};
  const std::uint8_t ctrl_c[1] = {3};
  WatchAppendKey(keys, letter, 1);
  WatchAppendKey(keys, f2, 2);
  WatchAppendKey(keys, ctrl_c, 1);
  ASSERT_TRUE(WatchSend(reader.fd, keys));
  Mirror& lister = Attach();
  join(lister, kWatchJoinList);
  ASSERT_TRUE(serve_until(lister, [&] { return lister.Has(WatchMessageType::kWatchers); }));
  EXPECT_FALSE(ConsoleKeyPressed()) << "a read-only watcher's keys reached the door";
  EXPECT_FALSE(SignalBreakPending());
  std::vector<WatchWatcherEntry> listed;
  for (const WatchMessage& message : lister.messages) {
    if (message.type == WatchMessageType::kWatchers) listed = WatchReadWatchers(message.payload);
  }
  ASSERT_EQ(listed.size(), 2u) << "the two watchers, not the list";
  EXPECT_FALSE(listed[0].read_only);
  EXPECT_TRUE(listed[1].read_only);
  EXPECT_FALSE(listed[1].user.empty());
  EXPECT_GT(listed[1].since_s, 0);

  // The reader goes: the one with keys is told, and types on.
  WatchDisconnect(reader.fd);
  reader.fd = -1;
  EXPECT_TRUE(serve_until(with_keys, [&] { return NoticeSays(with_keys, " stopped watching"); }));
  EXPECT_FALSE(NoticeSays(reader, "watches")) << "a watcher is not told of itself";
  int told = 0;
  for (const WatchMessage& message : with_keys.messages) told += message.type == WatchMessageType::kNotice;
  EXPECT_EQ(told, 2) << "the list came and went untold";
  EXPECT_EQ(std::memcmp(screen.data(), VideoBase(), kScreenBytes), 0);
  keys.clear();
  WatchAppendKey(keys, letter, 1);
  ASSERT_TRUE(WatchSend(with_keys.fd, keys));
  ASSERT_TRUE(Serve(1000));
  EXPECT_EQ(ConsoleReadKey(), 'x');
}

TEST_F(WatchServer, TheEndGoesToEachWatcherAndTheSocketIsRemoved) {
  Open();
  Mirror& watcher = Attach();
  ScreenWrite(" We keren terug");
  WatchServerClose(7);
  EXPECT_FALSE(fs::exists(Path()));
  EXPECT_FALSE(fs::exists(dir_.path() / "watch"));
  EXPECT_FALSE(WatchServerListening());
  watcher.Take(1000);
  watcher.Take(1000);
  EXPECT_TRUE(watcher.SameAsScreen());
  ASSERT_TRUE(watcher.Has(WatchMessageType::kEnd));
  EXPECT_EQ(WatchReadExitCode(watcher.messages.back().payload), 7);
  EXPECT_TRUE(watcher.closed);
}

// A socket left by a door that was killed is replaced; a live door's, or
// a file that is not a socket, is left alone.
TEST_F(WatchServer, AStaleSocketIsReplacedALiveOneIsLeftAlone) {
  fs::create_directories(dir_.path() / "watch");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path().c_str(), sizeof address.sun_path - 1);
  const int other = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(other, 1), 0);
  const WatchOpenResult live = WatchServerOpen(dir_.str(), 2, "Jan");
  EXPECT_EQ(live.status, WatchOpenStatus::kInUse);
  EXPECT_NE(live.problem.find("node 2"), std::string::npos) << live.problem;
  EXPECT_TRUE(fs::is_socket(Path()));
  close(other);  // its file stays, as a killed door's does

  Open();
  Mirror& watcher = Attach();
  EXPECT_TRUE(watcher.SameAsScreen());

  WatchServerClose(0);
  fs::create_directories(dir_.path() / "watch");
  testing_support::WriteFileBytes(Path(), "not mine");
  EXPECT_EQ(WatchServerOpen(dir_.str(), 2, "Jan").status, WatchOpenStatus::kNotSocket);
  EXPECT_EQ(testing_support::ReadFileBytes(Path()), "not mine");
}

TEST_F(WatchServer, ADirectoryThatCannotBeMadeIsNamed) {
  testing_support::WriteFileBytes(dir_.path() / "watch", "a file");
  const WatchOpenResult result = WatchServerOpen(dir_.str(), 2, "Jan");
  EXPECT_EQ(result.status, WatchOpenStatus::kFailed);
  EXPECT_NE(result.problem.find("watch"), std::string::npos) << result.problem;
}

// What a child of another user gets when it connects: its first message,
// or nothing. The socket is opened to everyone first, so the credentials
// are what refuse.
enum class ChildSees { kRefused, kHello, kNothing };

ChildSees ConnectAs(const std::string& path, uid_t uid, const std::vector<gid_t>& groups, bool& ran) {
  int report[2];
  if (pipe(report) != 0) return ChildSees::kNothing;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    char seen = 'n';
    if (setgroups(groups.size(), groups.data()) == 0 && setgid(kNobody) == 0 && setuid(uid) == 0) {
      WatchConnection connection = WatchConnect(path);
      WatchDecoder decoder{WatchPeer::kDoor, "", false};
      std::vector<WatchMessage> messages;
      if (connection.status == WatchConnectStatus::kConnected &&
          WatchRead(connection.fd, 5000, decoder, messages) == WatchReadStatus::kData && !messages.empty()) {
        seen = messages.front().type == WatchMessageType::kRefused ? 'r' : 'h';
      }
    } else {
      seen = 'x';
    }
    ssize_t ignored = write(report[1], &seen, 1);
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  char seen = 'x';
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pollfd watch{report[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < give_up) {
    std::array<pollfd, kWatchPollEntries + 1> entries{};
    const int count = WatchServerPollEntries(entries.data(), true);
    entries[count] = watch;
    if (poll(entries.data(), count + 1, 100) > 0) WatchServerServe(entries.data(), count);
    if (entries[count].revents != 0) {
      if (read(report[0], &seen, 1) != 1) seen = 'x';
      break;
    }
  }
  close(report[0]);
  waitpid(child, nullptr, 0);
  ran = seen != 'x';
  return seen == 'r' ? ChildSees::kRefused : seen == 'h' ? ChildSees::kHello : ChildSees::kNothing;
}

TEST_F(WatchServer, AWatcherOfAnotherUserIsRefusedOneInTheDoorsGroupIsLetIn) {
  if (geteuid() != 0 || getegid() == kNobody) GTEST_SKIP() << "only root can start a watcher of another user here";
  Open();
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(dir_.path() / "watch", fs::perms::all);
  fs::permissions(Path(), fs::perms::all);
  bool ran = false;
  EXPECT_EQ(ConnectAs(Path(), kNobody, {}, ran), ChildSees::kRefused);
  if (!ran) GTEST_SKIP() << "the child could not become another user";
  EXPECT_EQ(ConnectAs(Path(), kNobody, {getegid()}, ran), ChildSees::kHello);
  EXPECT_TRUE(WatchServerListening());

  // With the socket's own modes the file system refuses first.
  fs::permissions(dir_.path() / "watch", fs::perms(0770));
  EXPECT_EQ(ConnectAs(Path(), kNobody, {}, ran), ChildSees::kNothing);
}

}  // namespace
