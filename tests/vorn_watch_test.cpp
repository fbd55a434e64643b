// The built door on a pipe with no console of its own (LOCAL_CONSOLE=none)
// and vorn-watch on a pseudo-terminal read through a terminal emulator: the
// sysop's screen and status line appear, the sysop's keys and typing work,
// Ctrl-] leaves the call to the caller, a second watcher sees the same
// cells, a stalled watcher costs the caller nothing, another user is
// refused and the socket is gone after every end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/watch/watch_client.h"
#include "platform/watch/watch_server.h"
#include "support/pty_screen.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuiltProgram;
using testing_support::PtyScreen;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kNode = 2;
const std::string kEsc = "\x1b";
const std::string kF1 = kEsc + "OP";
const std::string kF2 = kEsc + "OQ";
const std::string kDetach = "\x1d";
const std::string kCtrlC = "\x03";
// The answers after the address, as in the whole registration of the example session.
const std::string kAfterAddress = "1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";
const std::string kEndMark = "END-OF-SCREEN-MARK";

// The door with the caller on its standard input and output (two pipes).
class PipeDoor {
 public:
  ~PipeDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {to_door_, from_door_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool Start(const fs::path& session, const std::vector<std::string>& extra_env = {}) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int err = open((session / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
      setsid();
      if (chdir(session.c_str()) != 0) _exit(126);
      std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "FOSSIL=stdio", "LOCAL_CONSOLE=none"};
      env.insert(env.end(), extra_env.begin(), extra_env.end());
      std::vector<char*> envp;
      for (std::string& entry : env) envp.push_back(entry.data());
      envp.push_back(nullptr);
      const std::string program = (session / "vorn").string();
      const std::string node = "/N" + std::to_string(kNode);
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(node.c_str()), nullptr};
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_door_ = in[1];
    from_door_ = out[0];
    fcntl(from_door_, F_SETFL, fcntl(from_door_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  void Type(const std::string& keys) { ASSERT_EQ(write(to_door_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  void HangUp() {
    close(to_door_);
    to_door_ = -1;
  }
  // Takes what the door sent, unless the caller has stopped reading.
  void Pump() {
    if (!reading) return;
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(from_door_, buffer, sizeof buffer);
      if (got <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const std::string& Output() const { return output_; }
  bool OutputHas(const std::string& text) const { return output_.find(text) != std::string::npos; }

  // Reads the line until `done` holds or the deadline passes.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto give_up = Clock::now() + deadline;
    while (Clock::now() < give_up) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Pump();
    return done();
  }

  // The exit status; -1 past the deadline. `also` runs while waiting.
  int ExitStatus(std::chrono::seconds deadline = std::chrono::seconds(20), const std::function<void()>& also = {}) {
    int status = 0;
    const bool ended = PumpUntil(
        [&] {
          if (also) also();
          return waitpid(pid_, &status, WNOHANG) == pid_;
        },
        deadline);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool reading = true;

 private:
  pid_t pid_ = -1;
  int to_door_ = -1;
  int from_door_ = -1;
  std::string output_;
};

// About 1 MB of ANSI art, lines below 255 bytes, its end marked.
std::string LargeScreen() {
  std::string screen = "\x1b[2J\x1b[H";
  for (int line = 0; screen.size() < 1000000; ++line) {
    screen += "\x1b[0;1;3" + std::to_string(line % 8) + ";4" + std::to_string((line / 8) % 8) + "m";
    for (int i = 0; i < 30; ++i) screen += static_cast<char>(0xB0 + (line + i) % 3);
    screen += " Welkom bij de Verlichte Pixel BBS " + std::to_string(line) + " \x1b[s\x1b[5C\x1b[u";
    screen += std::string(100, static_cast<char>(0xDB)) + "\r\n";
  }
  return screen + kEndMark + "\r\n";
}

class VornWatch : public ::testing::Test {
 protected:
  // The remote example session; `large` puts the 1 MB screen in place of
  // `screen` (vorn.ans, or D_Invoer.ans after the first question).
  void MakeSession(const std::string& large_screen = "") {
    const std::string command = testing_support::MakeSessionCommand(session(), "remote");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    if (!large_screen.empty()) testing_support::WriteFileBytes(session() / large_screen, LargeScreen());
  }
  fs::path session() const { return root_.path() / "session"; }
  fs::path SocketPath() const { return WatchSocketPath(session().string(), kNode); }
  bool SocketThere() const { return fs::is_socket(SocketPath()); }
  // A door listens there (a stale socket's file is there too).
  bool DoorListens() const {
    WatchConnection probe = WatchConnect(SocketPath());
    WatchDisconnect(probe.fd);
    return probe.status == WatchConnectStatus::kConnected;
  }

  void StartDoor(const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(door_.Start(session(), env));
    ASSERT_TRUE(door_.PumpUntil([&] { return DoorListens(); })) << ReadFileBytes(session() / "stderr.txt");
  }
  void StartWatcher(PtyScreen& pty, std::vector<std::string> args = {}, const std::string& term = "xterm") {
    std::vector<std::string> argv = {BuiltProgram("vorn-watch"), "--dir", session().string()};
    if (args.empty()) args = {std::to_string(kNode)};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(pty.Start(root_.path(), argv,
                          {{"TERM", term}, {"LC_ALL", "C.UTF-8"}, {"VORN_DIR", std::nullopt}}));
  }
  // Pumps the watcher's terminal and the caller's line until `done`.
  bool Until(PtyScreen& pty, const std::function<bool()>& done) {
    return pty.PumpUntil([&] {
      door_.Pump();
      return done();
    });
  }
  std::string FormText() {
    for (const auto& entry : fs::directory_iterator(session() / "forms")) return ReadFileBytes(entry.path());
    return "";
  }
  // Up to the address question, as the caller.
  void CallerReachesTheAddress(PtyScreen& pty) {
    ASSERT_TRUE(Until(pty, [&] { return pty.ScreenHas("Druk op [Enter]"); })) << pty.Screen();
    door_.Type("\r");
    ASSERT_TRUE(Until(pty, [&] { return pty.ScreenHas("J/N :"); })) << pty.Screen();
    door_.Type("J\r");
    ASSERT_TRUE(Until(pty, [&] { return pty.RowHas(8, "Adres") && pty.Row(8).find(':') != std::string::npos; }))
        << pty.Screen();
  }

  TempDir root_;
  PipeDoor door_;
};

void ExpectSameCells(const PtyScreen& a, const PtyScreen& b) {
  for (int row = 1; row <= PtyScreen::kRows; ++row) {
    ASSERT_EQ(a.Row(row), b.Row(row)) << "row " << row;
    for (int column = 1; column <= PtyScreen::kColumns; ++column) {
      EXPECT_EQ(a.Terminal().Foreground(row, column), b.Terminal().Foreground(row, column)) << row << "," << column;
      EXPECT_EQ(a.Terminal().Background(row, column), b.Terminal().Background(row, column)) << row << "," << column;
    }
  }
}

// A stale socket from a killed door waits at the start; the sysop watches,
// pages the status line, types into the answer and leaves; a second
// watcher (started without a node: the only call) sees the same cells and
// stays to the end; the caller finishes the registration.
TEST_F(VornWatch, TheSysopWatchesTypesAndLeavesAndTheCallerFinishes) {
  MakeSession();
  fs::create_directories(session() / "watch");
  {
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
  }
  StartDoor();
  PtyScreen sysop;
  StartWatcher(sysop);
  ASSERT_TRUE(Until(sysop, [&] { return sysop.ScreenHas("D O N A T E U R S"); })) << sysop.Screen();
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "of Utrecht") && sysop.RowHas(24, "[Line 01]"); }))
      << sysop.Screen();
  EXPECT_EQ(sysop.Terminal().Background(24, 40), 7);  // black on light grey
  sysop.Type(kF2);
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "BBS Name:") && sysop.RowHas(25, "Sysop Name:"); }))
      << sysop.Screen();
  sysop.Type(kF1);
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "of Utrecht"); })) << sysop.Screen();

  CallerReachesTheAddress(sysop);
  sysop.Type("Dorpsstraat 1");
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(8, "Dorpsstraat 1"); })) << sysop.Screen();

  PtyScreen second;
  StartWatcher(second, {"--dir", session().string()});
  ASSERT_TRUE(Until(second, [&] { return second.RowHas(8, "Dorpsstraat 1") && second.RowHas(24, "[Line 01]"); }))
      << second.Screen();
  // The first is told that the second came; once the notice has gone, the cells are the same.
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(25, " watches"); })) << sysop.Screen();
  ASSERT_TRUE(Until(sysop, [&] { return !sysop.RowHas(25, " watches"); })) << sysop.Screen();
  sysop.PumpUntil([] { return false; }, std::chrono::seconds(1));
  second.PumpUntil([] { return false; }, std::chrono::seconds(1));
  ExpectSameCells(sysop, second);

  sysop.Type(kDetach);
  EXPECT_EQ(sysop.ExitStatus(), 0) << sysop.Output();
  EXPECT_NE(sysop.Output().find("left the call on node 2; it goes on."), std::string::npos) << sysop.Output();
  EXPECT_TRUE(SocketThere());

  door_.Type("\r" + kAfterAddress);
  EXPECT_EQ(door_.ExitStatus(std::chrono::seconds(30), [&] { second.PumpUntil([] { return true; }); }), 0);
  EXPECT_NE(FormText().find(" Adres              : Dorpsstraat 1\r\n"), std::string::npos) << FormText();
  EXPECT_FALSE(SocketThere());
  // The second watcher saw the end and shows the last screen.
  EXPECT_EQ(second.ExitStatus(), 0) << second.Output();
  EXPECT_NE(second.Output().find("the call on node 2 has ended (exit code 0)."), std::string::npos) << second.Output();
  const std::size_t left = second.Output().rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the watcher left its alternate screen";
  EXPECT_NE(second.Output().find("We keren terug naar", left), std::string::npos) << second.Output().substr(left);
}

// A watcher that connects and never reads while the caller gets the 1 MB
// screen: the caller's bytes are the same as without it, and the door
// does not wait for it.
TEST_F(VornWatch, AStalledWatcherCostsTheCallerNothing) {
  MakeSession("D_Invoer.ans");
  std::string without;
  for (bool stalled_watcher : {false, true}) {
    PipeDoor door;
    ASSERT_TRUE(door.Start(session()));
    ASSERT_TRUE(door.PumpUntil([&] { return door.OutputHas("Druk op [Enter]") && SocketThere(); }));
    door.Type("\r");
    ASSERT_TRUE(door.PumpUntil([&] { return door.OutputHas("J/N :"); }));
    WatchConnection watcher;
    if (stalled_watcher) {
      watcher = WatchConnect(SocketPath());
      ASSERT_EQ(watcher.status, WatchConnectStatus::kConnected) << watcher.problem;
      // It is let in at the door's wait: its first screen arrives, and then it reads no more.
      pollfd watch{watcher.fd, POLLIN, 0};
      ASSERT_EQ(poll(&watch, 1, 5000), 1);
    }
    const std::size_t before = door.Output().size();
    door.Type("J\r");
    ASSERT_TRUE(door.PumpUntil([&] { return door.OutputHas(kEndMark) && door.OutputHas("Jan de Vries"); },
                               std::chrono::seconds(60)))
        << "the caller's screen did not arrive";
    const std::string screen = door.Output().substr(before, door.Output().find(kEndMark) - before);
    if (!stalled_watcher) {
      without = screen;
    } else {
      EXPECT_EQ(screen.size(), without.size());
      EXPECT_TRUE(screen == without) << "the caller's bytes differ with a stalled watcher";
    }
    door.HangUp();
    EXPECT_EQ(door.ExitStatus(), 1);
    WatchDisconnect(watcher.fd);
  }
}

// The socket is removed at every end: registered or declined (0), the
// caller gone (1), the time limit (2), a line that takes nothing for the
// transmit limit (7, a minute), Ctrl-C at a watcher (255).
struct EndCase {
  const char* name;
  int exit_code;
};

class VornWatchEnd : public VornWatch, public ::testing::WithParamInterface<EndCase> {};

TEST_P(VornWatchEnd, TheSocketIsGoneAfterTheEnd) {
  const int code = GetParam().exit_code;
  MakeSession(code == 7 ? "vorn.ans" : "");
  if (code == 2) {
    std::string dorinfo = ReadFileBytes(session() / "dorinfo1.def");
    dorinfo.replace(dorinfo.rfind("45"), 2, "1");
    testing_support::WriteFileBytes(session() / "dorinfo1.def", dorinfo);
  }
  if (code == 7) door_.reading = false;
  StartDoor();
  std::chrono::seconds deadline(20);
  switch (code) {
    case 0:
      door_.Type("\rN\rx");
      break;
    case 1:
      door_.HangUp();
      break;
    case 7:
      deadline = std::chrono::seconds(90);
      break;
    case 255: {
      PtyScreen sysop;
      StartWatcher(sysop);
      ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "[Line 01]"); })) << sysop.Screen();
      sysop.Type(kCtrlC);
      EXPECT_EQ(sysop.ExitStatus(), 0) << sysop.Output();
      EXPECT_NE(sysop.Output().find("has ended (exit code 255)."), std::string::npos) << sysop.Output();
      break;
    }
    default:
      break;
  }
  EXPECT_EQ(door_.ExitStatus(deadline), code) << ReadFileBytes(session() / "stderr.txt");
  EXPECT_FALSE(fs::exists(SocketPath()));
  // The watch directory goes with the last socket in it.
  EXPECT_FALSE(fs::exists(session() / "watch"));
}

INSTANTIATE_TEST_SUITE_P(Ends, VornWatchEnd,
                         ::testing::Values(EndCase{"Declined", 0}, EndCase{"CallerGone", 1}, EndCase{"TimeLimit", 2},
                                           EndCase{"TransmitTimeout", 7}, EndCase{"CtrlCAtTheWatcher", 255}),
                         [](const testing::TestParamInfo<EndCase>& param_info) { return std::string(param_info.param.name); });

// Another user is refused by the watch directory's modes (the door's own
// check of the peer's credentials is tested in watch_server_test); no call,
// several calls and a bad node are named.
TEST_F(VornWatch, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run vorn-watch as another user here";
  MakeSession();
  StartDoor();
  fs::permissions(root_.path(), fs::perms::all);
  fs::permissions(session(), fs::perms::all);
  PtyScreen other;
  ASSERT_TRUE(other.Start(root_.path(),
                          {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           BuiltProgram("vorn-watch"), "--dir", session().string(), std::to_string(kNode)},
                          {{"TERM", "xterm"}}));
  EXPECT_EQ(other.ExitStatus(), 1) << other.Output();
  EXPECT_NE(other.Output().find("not allowed to watch node 2"), std::string::npos) << other.Output();
  EXPECT_TRUE(SocketThere());
}

TEST_F(VornWatch, NoCallAndABadNodeAreNamed) {
  MakeSession();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  const std::string missing = (root_.path() / "nothere").string();
  for (const Case& c : std::vector<Case>{{{"5"}, 1, "no call is running on node 5"},
                                         {{"--dir", "."}, 1, "no call is running in"},
                                         {{"--list"}, 1, "no call is running in"},
                                         {{"--dir", missing}, 1, "the door directory"},
                                         {{"--dir", missing, "--list"}, 1, "does not exist"},
                                         {{"x5"}, 64, "the node is a number"},
                                         {{"--bogus"}, 64, "unknown option --bogus"},
                                         {{"--detach-key"}, 64, "--detach-key wants a value"},
                                         {{"--detach-key", "x"}, 64, "wants a control key"},
                                         {{"--detach-key", "^M"}, 64, "^M cannot be the detach key"}}) {
    PtyScreen pty;
    StartWatcher(pty, c.args);
    EXPECT_EQ(pty.ExitStatus(), c.exit_code) << pty.Output();
    EXPECT_NE(pty.Output().find(c.says), std::string::npos) << pty.Output();
    EXPECT_EQ(pty.Output().find("//"), std::string::npos) << pty.Output();
  }
}

// With a call on node 2, a node without one is named and the running call
// listed, by --list too.
TEST_F(VornWatch, ANodeWithoutACallListsTheCallsThatRun) {
  MakeSession();
  StartDoor();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"5"}, {"--list", "5"}}) {
    PtyScreen pty;
    StartWatcher(pty, args);
    EXPECT_EQ(pty.ExitStatus(), 1) << pty.Output();
    EXPECT_NE(pty.Output().find("no call is running on node 5"), std::string::npos) << pty.Output();
    EXPECT_NE(pty.Output().find("node 2  Jan De Vries"), std::string::npos) << pty.Output();
  }
}

// A read-only watcher and one with keys: each is told of the other coming
// and going (the caller never), the read-only one's keys reach nothing and
// it is reminded so, --list names both, and a paste that holds the detach
// key does not detach.
TEST_F(VornWatch, AReadOnlyWatcherAndAnotherSeeEachOtherComeAndGo) {
  MakeSession();
  StartDoor();
  PtyScreen reader;
  StartWatcher(reader, {"-r", std::to_string(kNode)});
  ASSERT_TRUE(Until(reader, [&] { return reader.RowHas(24, "[Line 01]") && reader.ScreenHas("read-only"); }))
      << reader.Screen();
  PtyScreen sysop;
  StartWatcher(sysop, {"--detach-key", "C-b", std::to_string(kNode)});
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "[Line 01]"); })) << sysop.Screen();
  ASSERT_TRUE(Until(reader, [&] { return reader.RowHas(25, " watches") && !reader.RowHas(25, "read-only"); }))
      << reader.Screen();

  // F2, Ctrl-C and a letter from the reader: nothing, but the reminder.
  reader.Type(kF2 + kCtrlC + "x");
  ASSERT_TRUE(Until(reader, [&] { return reader.ScreenHas("no key reaches the call"); })) << reader.Screen();
  sysop.Type(kF2);
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "BBS Name:"); })) << sysop.Screen();
  EXPECT_TRUE(DoorListens()) << "the reader's Ctrl-C reached the call";
  sysop.Type(kF1);
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "of Utrecht"); })) << sysop.Screen();

  PtyScreen list;
  StartWatcher(list, {"--list"});
  EXPECT_EQ(list.ExitStatus(), 0) << list.Output();
  EXPECT_NE(list.Output().find("node 2  Jan De Vries"), std::string::npos) << list.Output();
  EXPECT_NE(list.Output().find("read-only"), std::string::npos) << list.Output();
  EXPECT_NE(list.Output().find("with keys"), std::string::npos) << list.Output();

  // A paste holding the sysop's detach key (Ctrl-B) and Ctrl-]: still watching.
  sysop.Type("\x1b[200~\x02" + kDetach + "\x1b[201~");
  reader.Type(kDetach);
  EXPECT_EQ(reader.ExitStatus(), 0) << reader.Output();
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(25, " stopped watching"); })) << sysop.Screen();
  sysop.Type("\x02");
  EXPECT_EQ(sysop.ExitStatus(), 0) << sysop.Output();
  EXPECT_NE(sysop.Output().find("left the call on node 2; it goes on."), std::string::npos) << sysop.Output();
  EXPECT_TRUE(DoorListens());
  door_.Pump();
  EXPECT_EQ(door_.Output().find("watch"), std::string::npos) << "the caller saw a notice";
}

// On a terminal without an alternate screen the end message comes on a
// line of its own, below the closing line.
TEST_F(VornWatch, TheEndMessageIsALineOfItsOwnOnAVt220) {
  MakeSession();
  StartDoor();
  PtyScreen sysop;
  StartWatcher(sysop, {std::to_string(kNode)}, "vt220");
  ASSERT_TRUE(Until(sysop, [&] { return sysop.RowHas(24, "[Line 01]"); })) << sysop.Screen();
  door_.Type("\rN\rx");
  EXPECT_EQ(door_.ExitStatus(std::chrono::seconds(30), [&] { sysop.PumpUntil([] { return true; }); }), 0);
  EXPECT_EQ(sysop.ExitStatus(), 0) << sysop.Output();
  int end_row = 0;
  int closing_row = 0;
  for (int row = 1; row <= PtyScreen::kRows; ++row) {
    if (sysop.RowHas(row, "has ended (exit code 0).")) end_row = row;
    if (sysop.RowHas(row, "We keren terug naar")) closing_row = row;
  }
  ASSERT_NE(end_row, 0) << sysop.Screen();
  EXPECT_EQ(sysop.Row(end_row).rfind("vorn-watch: the call on node 2", 0), 0u) << sysop.Screen();
  EXPECT_NE(closing_row, 0) << sysop.Screen();
  EXPECT_LT(closing_row, end_row) << sysop.Screen();
}

}  // namespace
