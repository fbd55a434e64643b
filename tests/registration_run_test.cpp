// A whole registration through the built door on the example session: at a
// terminal in local mode, and with the caller on standard I/O.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "session/exitinfo_record.h"
#include "support/ftn_check.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::RunProgramIn;
using testing_support::TempDir;

constexpr int kRunTimeout_s = 60;
constexpr std::size_t kMsgHeaderSize = 190;

// Enter for the welcome screen, J, the ten fields, J to confirm, Enter.
const std::string kRegistration =
    "\rJ\rDorpsstraat 1\r1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";
const std::string kDecline = "\rn\rx";

[[noreturn]] void ExecDoor(const fs::path& dir, const std::string& program, const std::vector<std::string>& env) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Types the input at once, then collects what the door sends on `line`
// until it ends (or time runs out); the caller stays online till then.
testing_support::ProgramRun TalkToDoor(pid_t child, int to_door, int from_door, const std::string& input) {
  testing_support::ProgramRun run;
  if (write(to_door, input.data(), input.size()) == static_cast<ssize_t>(input.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeout_s);
    for (;;) {
      pollfd entry{from_door, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline) {
        run.timed_out = true;
        kill(child, SIGKILL);
        break;
      }
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(from_door, buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
  } else {
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// Runs the door with the caller on a pipe pair; standard error joins the output.
testing_support::ProgramRun RunOnPipes(const fs::path& dir, const std::string& program,
                                       const std::vector<std::string>& env, const std::string& input) {
  const testing_support::PipedChild door =
      testing_support::ForkOnPipes([&] { ExecDoor(dir, program, env); });
  if (door.pid < 0) return {};
  testing_support::ProgramRun run = TalkToDoor(door.pid, door.to_child, door.from_child, input);
  close(door.to_child);
  close(door.from_child);
  return run;
}

// Runs the door with the caller on a socket handed over as descriptor 3, as
// a BBS hands over a raw telnet connection.
testing_support::ProgramRun RunOnSocket(const fs::path& dir, const std::string& program,
                                        const std::vector<std::string>& env, const std::string& input) {
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);  // first: it may be descriptor 3 itself
    dup2(pair[1], 3);
    if (pair[1] != 3) close(pair[1]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    ExecDoor(dir, program, env);
  }
  close(pair[1]);
  testing_support::ProgramRun run = TalkToDoor(child, pair[0], pair[0], input);
  close(pair[0]);
  return run;
}

// A serial line as a virtual modem gives one: a pty pair made by socat, no
// modem-status lines. The door opens one end as its device; the caller
// holds the other.
class SocatPair {
 public:
  explicit SocatPair(const fs::path& dir) {
    door_link_ = dir / "door-end";
    caller_link_ = dir / "caller-end";
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("socat", "socat", ("pty,rawer,link=" + door_link_.string()).c_str(),
             ("pty,rawer,link=" + caller_link_.string()).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(fs::exists(door_link_) && fs::exists(caller_link_)) && std::chrono::steady_clock::now() < deadline) {
      usleep(10000);
    }
  }
  ~SocatPair() { Close(); }
  // The whole pair goes: the door's end hangs up.
  void Close() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The device path the door is given, /dev/pts/N.
  std::string DoorDevice() const { return fs::canonical(door_link_).string(); }
  // The caller's end, raw.
  int OpenCaller() const {
    int fd = open(caller_link_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (fd >= 0 && tcgetattr(fd, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
  }

 private:
  fs::path door_link_;
  fs::path caller_link_;
  pid_t pid_ = -1;
};

// Starts the door on a serial device; its standard I/O is /dev/null.
pid_t StartDoorOnDevice(const fs::path& dir, const std::string& program, const std::string& device) {
  pid_t child = fork();
  if (child == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    ExecDoor(dir, program, {"KV_DEBUG=", "RASEM=", "FOSSIL=" + device, "LOCAL_CONSOLE=none"});
  }
  return child;
}

// Reads the caller's end until the door has ended (the pty pair itself
// stays open) or time runs out; the door's exit code, -1 if none.
int CollectUntilTheDoorEnds(pid_t child, int caller, std::string& output) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeout_s);
  int status = 0;
  for (;;) {
    pollfd entry{caller, POLLIN, 0};
    if (poll(&entry, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistrationRun : public ::testing::Test {
 protected:
  // Lays out the example session as the README's demo does.
  void MakeSession(const std::string& kind) {
    const std::string command = testing_support::MakeSessionCommand(session(), kind);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  testing_support::ProgramRun Door(const std::string& input, bool local) {
    if (local) {
      return RunProgramIn(session(), {(session() / "vorn").string()}, {"KV_DEBUG=", "RASEM=", "FOSSIL="}, input,
                          true, kRunTimeout_s);
    }
    return RunOnPipes(session(), (session() / "vorn").string(),
                      {"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none"}, input);
  }
  fs::path session() const { return root_.path() / "session"; }
  std::vector<fs::path> Files(const char* dir) const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(session() / dir)) files.push_back(entry.path());
    return files;
  }

  TempDir root_;
};

// The form without the start time and date of line 5.
std::string WithoutStartTime(std::string form) {
  std::size_t at = form.find("Tijd :");
  if (at != std::string::npos) form.erase(at, form.find("\r\n", at) - at);
  return form;
}

// The netmail body without the MSGID serial, and the header without its date.
std::string Comparable(const std::string& msg) {
  if (msg.size() < kMsgHeaderSize) return msg;
  std::string copy = msg;
  std::fill(copy.begin() + 144, copy.begin() + 164, '\0');
  std::size_t serial = copy.find("MSGID: 2:280/1 ");
  if (serial != std::string::npos) copy.replace(serial + 15, 8, "XXXXXXXX");
  return WithoutStartTime(copy);
}

struct Registered {
  std::string form_name;
  std::string form;
  std::string msg_name;
  std::string msg;
};

TEST_F(RegistrationRun, LocalAndRemoteLeaveTheSameFormAndNetmail) {
  std::vector<Registered> results;
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local at a terminal" : "remote on standard I/O");
    MakeSession(local ? "local" : "remote");
    testing_support::ProgramRun run = Door(kRegistration, local);
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Aanmelding met succes weggeschreven en gemeld aan"), std::string::npos)
        << run.output;
    std::vector<fs::path> forms = Files("forms");
    std::vector<fs::path> msgs = Files("netmail");
    ASSERT_EQ(forms.size(), 1u);
    ASSERT_EQ(msgs.size(), 1u);
    results.push_back({forms[0].filename().string(), ReadFileBytes(forms[0]), msgs[0].filename().string(),
                       ReadFileBytes(msgs[0])});
    EXPECT_NE(results.back().form.find(" Adres              : Dorpsstraat 1\r\n"), std::string::npos);
    EXPECT_NE(results.back().form.find(" Cash aan de Sysop  : 25 g\r\n"), std::string::npos);
    EXPECT_EQ(results.back().msg.find("CHRS:"), std::string::npos) << "plain ASCII needs no character set";
  }
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].form_name, "VRIES__1.DON");
  EXPECT_EQ(results[0].form_name, results[1].form_name);
  EXPECT_EQ(WithoutStartTime(results[0].form), WithoutStartTime(results[1].form));
  EXPECT_EQ(results[0].msg_name, "2.msg");
  EXPECT_EQ(results[0].msg_name, results[1].msg_name);
  EXPECT_EQ(Comparable(results[0].msg), Comparable(results[1].msg));
}

// A telnet client sends Enter as CR NUL and negotiates options of its own;
// the door sees plain keys and leaves the same form as a local caller.
TEST_F(RegistrationRun, TelnetCallerLeavesTheSameForm) {
  MakeSession("local");
  testing_support::ProgramRun local = Door(kRegistration, true);
  ASSERT_EQ(local.exit_code, 0) << local.output;
  std::string local_form = ReadFileBytes(Files("forms").at(0));

  MakeSession("remote");
  const std::string negotiation = "\xff\xfd\x03\xff\xfb\x18\xff\xfd\x01";  // DO SGA, WILL TTYPE, DO ECHO
  std::string typed;
  for (char c : kRegistration) typed += c == '\r' ? std::string("\r\0", 2) : std::string(1, c);
  testing_support::ProgramRun run = RunOnSocket(session(), (session() / "vorn").string(),
                                                {"KV_DEBUG=", "RASEM=", "FOSSIL=fd:3,telnet", "LOCAL_CONSOLE=none"},
                                                negotiation + typed);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("Aanmelding met succes weggeschreven en gemeld aan"), std::string::npos);
  // The driver offers to echo and to suppress go-ahead, and refuses TTYPE.
  EXPECT_NE(run.output.find("\xff\xfb\x01"), std::string::npos);
  EXPECT_NE(run.output.find("\xff\xfe\x18"), std::string::npos);
  std::vector<fs::path> forms = Files("forms");
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].filename().string(), "VRIES__1.DON");
  EXPECT_EQ(WithoutStartTime(ReadFileBytes(forms[0])), WithoutStartTime(local_form));
  EXPECT_EQ(Files("netmail").size(), 1u);
}

// A donor's own letters reach the form as code page 437, whichever kind of
// line typed them; the box drawing typed beside them does not. The netmail
// declares its character set, and vorn-forms shows the letters as UTF-8.
TEST_F(RegistrationRun, AccentedLettersReachTheFormTheNetmailAndTheList) {
  struct LineCase {
    const char* what;
    const char* fossil;
    std::string address;  // as the caller's terminal sends it
  };
  const LineCase cases[] = {
      {"code page 437 line", "FOSSIL=stdio", "Citro\x89n\xC4straat 5"},
      {"UTF-8 line", "FOSSIL=stdio,utf8", "Citro\xC3\xABn\xE2\x94\x80straat 5"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeSession("remote");
    const std::string typed = "\rJ\r" + c.address + "\r1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";
    testing_support::ProgramRun run = RunOnPipes(session(), (session() / "vorn").string(),
                                                 {"KV_DEBUG=", "RASEM=", c.fossil, "LOCAL_CONSOLE=none"}, typed);
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<fs::path> forms = Files("forms");
    const std::vector<fs::path> msgs = Files("netmail");
    ASSERT_EQ(forms.size(), 1u);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(ReadFileBytes(forms[0]).find(" Adres              : Citro\x89nstraat 5\r\n"), std::string::npos);
    const std::string msg = ReadFileBytes(msgs[0]);
    EXPECT_NE(msg.find("\r\x01" "CHRS: CP437 2\r"), std::string::npos);
    EXPECT_NE(msg.find("\r Adres              : Citro\x89nstraat 5\r"), std::string::npos);
    const testing_support::ProgramRun list =
        RunProgramIn(session(), {testing_support::BuiltProgram("vorn-forms"), "--csv", "forms"}, {});
    EXPECT_EQ(list.exit_code, 0) << list.output;
    EXPECT_NE(list.output.find(",Citroënstraat 5,1234 AB,"), std::string::npos) << list.output;
  }
}

// A caller who types the whole registration and hangs up at once keeps it:
// what was sent before the end reaches the door first. On pipes the input
// ends (the output is still read); on a socket the caller is gone for good.
TEST_F(RegistrationRun, TypedAheadAndHungUpAtOnceStillRegisters) {
  for (bool socket_line : {false, true}) {
    SCOPED_TRACE(socket_line ? "socket closed" : "pipe input closed");
    MakeSession("remote");
    const std::string program = (session() / "vorn").string();
    int status = 0;
    if (!socket_line) {
      int to_door[2], from_door[2];
      ASSERT_EQ(pipe(to_door), 0);
      ASSERT_EQ(pipe(from_door), 0);
      pid_t child = fork();
      if (child == 0) {
        dup2(to_door[0], 0);
        dup2(from_door[1], 1);
        for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
        ExecDoor(session(), program, {"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none"});
      }
      close(to_door[0]);
      close(from_door[1]);
      ASSERT_EQ(write(to_door[1], kRegistration.data(), kRegistration.size()),
                static_cast<ssize_t>(kRegistration.size()));
      close(to_door[1]);
      char buffer[4096];
      while (read(from_door[0], buffer, sizeof buffer) > 0) {
      }
      close(from_door[0]);
      waitpid(child, &status, 0);
    } else {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      pid_t child = fork();
      if (child == 0) {
        close(pair[0]);
        dup2(pair[1], 3);
        if (pair[1] != 3) close(pair[1]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        ExecDoor(session(), program, {"KV_DEBUG=", "RASEM=", "FOSSIL=fd:3", "LOCAL_CONSOLE=none"});
      }
      close(pair[1]);
      ASSERT_EQ(write(pair[0], kRegistration.data(), kRegistration.size()),
                static_cast<ssize_t>(kRegistration.size()));
      close(pair[0]);
      waitpid(child, &status, 0);
    }
    // Once the last key is taken the carrier is gone: the door ends with 1
    // after the form and the netmail are written.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Files("forms").size(), 1u);
    EXPECT_EQ(Files("netmail").size(), 1u);
  }
}

TEST_F(RegistrationRun, SerialCallerOnAPtyPairRegisters) {
  MakeSession("remote");
  SocatPair pair(root_.path());
  const int caller = pair.OpenCaller();
  ASSERT_GE(caller, 0);
  pid_t child = StartDoorOnDevice(session(), (session() / "vorn").string(), pair.DoorDevice());
  ASSERT_EQ(write(caller, kRegistration.data(), kRegistration.size()), static_cast<ssize_t>(kRegistration.size()));
  std::string output;
  EXPECT_EQ(CollectUntilTheDoorEnds(child, caller, output), 0) << output;
  EXPECT_NE(output.find("Aanmelding met succes weggeschreven en gemeld aan"), std::string::npos) << output;
  EXPECT_EQ(Files("forms").size(), 1u);
  EXPECT_EQ(Files("netmail").size(), 1u);
  close(caller);
}

TEST_F(RegistrationRun, ClosingTheSerialPtyPairEndsTheDoorWithOne) {
  MakeSession("remote");
  SocatPair pair(root_.path());
  const int caller = pair.OpenCaller();
  ASSERT_GE(caller, 0);
  pid_t child = StartDoorOnDevice(session(), (session() / "vorn").string(), pair.DoorDevice());
  // The welcome screen arrives and waits for Enter; then the line goes.
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output.find("\x1b[") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{caller, POLLIN, 0};
    char buffer[4096];
    if (poll(&entry, 1, 100) > 0) {
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(caller);
  pair.Close();
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(Files("forms").empty());
}

TEST_F(RegistrationRun, DecliningLeavesNothing) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local at a terminal" : "remote on standard I/O");
    MakeSession(local ? "local" : "remote");
    testing_support::ProgramRun run = Door(kDecline, local);
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // A terminal's drawing may leave out the trailing space.
    EXPECT_NE(run.output.find("Druk op een toets..."), std::string::npos) << run.output;
    EXPECT_TRUE(Files("forms").empty());
    EXPECT_TRUE(Files("netmail").empty());
  }
}

// --- odd files and limits --------------------------------------------------

// Each of the door's own files replaced by a FIFO nobody writes to: the door
// never waits on it, and ends as it would for a file it cannot read.
struct FifoCase {
  const char* file;
  int exit_code;
  const char* seen;  // in the log, or on the caller's screen for a screen
  const char* input;
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.file; }

class FifoRun : public RegistrationRun, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifoRun, EndsAtOnceAsForAnUnreadableFile) {
  const FifoCase& c = GetParam();
  MakeSession("remote");
  fs::remove(session() / c.file);
  ASSERT_EQ(mkfifo((session() / c.file).c_str(), 0666), 0);
  std::vector<std::string> env = {"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none"};
  if (std::string(c.file) == "DEBUG01.KVD") env[0] = "KV_DEBUG=ON";
  if (std::string(c.file) == "ERROR01.ERR") fs::remove(session() / "dorinfo1.def");  // an end to log
  testing_support::ProgramRun run = RunOnPipes(session(), (session() / "vorn").string(), env, c.input);
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  if (std::string(c.file) == "vorn.ans") {
    EXPECT_NE(run.output.find(c.seen), std::string::npos) << run.output;
  } else if (c.seen != nullptr) {
    const std::string log = ReadFileBytes(session() / "ERROR01.LOG");
    EXPECT_NE(log.find("   Error : 5 ("), std::string::npos) << log;
    EXPECT_NE(log.find(c.seen), std::string::npos) << log;
  }
  EXPECT_TRUE(Files("forms").empty());
  EXPECT_TRUE(Files("netmail").empty());
}

INSTANTIATE_TEST_SUITE_P(
    DoorsOwnFiles, FifoRun,
    ::testing::Values(FifoCase{"dorinfo1.def", 5, "   DOS ERROR : File access denied\r\n\r\n", ""},
                      FifoCase{"exitinfo.bbs", 5, "   DOS ERROR : File access denied\r\n\r\n", ""},
                      FifoCase{"setvorn.cfg", 0, nullptr, ""},  // "not found", as for an unreadable one
                      // The welcome screen is missing; the caller declines.
                      FifoCase{"vorn.ans", 0, "ShowFile Error: missing file: ", "n\rx"},
                      // The debug log cannot be written: a run-time error.
                      FifoCase{"DEBUG01.KVD", 5, nullptr, ""},
                      // The error log cannot be written: the handler ends with that error.
                      FifoCase{"ERROR01.ERR", 5, nullptr, ""}),
    [](const ::testing::TestParamInfo<FifoCase>& param_info) {
      std::string name = param_info.param.file;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

// A file-size limit (ulimit -f) smaller than EXITINFO.BBS: the write-back
// fails as a disk write error through the exit handler, not by the signal.
TEST_F(RegistrationRun, AFileSizeLimitAtTheWriteBackIsRunTimeError101) {
  MakeSession("remote");
  const fs::path wrapper = session() / "limited.sh";
  testing_support::WriteFileBytes(wrapper, "#!/bin/sh\nulimit -f 2\nexec ./vorn\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  testing_support::ProgramRun run = RunOnPipes(session(), wrapper.string(),
                                               {"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none"},
                                               kRegistration);
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 101) << run.output;
  const std::string log = ReadFileBytes(session() / "ERROR01.LOG");
  EXPECT_NE(log.find("   Error : 101 ("), std::string::npos) << log;
  EXPECT_NE(log.find("   I/O ERROR : Disk write error\r\n\r\n"), std::string::npos) << log;
  EXPECT_TRUE(Files("forms").empty());
  EXPECT_TRUE(Files("netmail").empty());
}

// Names and places in the drop files carrying CR, LF and ^A: the form and
// the netmail get them as spaces, so no line can be forged, and the
// netmail still passes a real tosser.
TEST_F(RegistrationRun, ControlCharactersInTheDropFilesForgeNoLines) {
  MakeSession("remote");
  const std::string forged = "\r\x01" "FLAGS CRA\r--- fake";
  std::string dorinfo = ReadFileBytes(session() / "dorinfo1.def");
  // A line of DORINFO1.DEF ends at its LF, so CR and ^A are what can hide in one.
  dorinfo.replace(0, dorinfo.find("\r\n"), "DE VERLICHTE\r\x01PID: fake\rPIXEL BBS");
  dorinfo.replace(dorinfo.find("Karel"), 5, "Karel\x01\r");
  testing_support::WriteFileBytes(session() / "dorinfo1.def", dorinfo);
  ExitInfoRecord info;
  const std::string record = ReadFileBytes(session() / "exitinfo.bbs");
  ASSERT_EQ(record.size(), ExitInfoRecord::kSize);
  std::copy(record.begin(), record.end(), info.bytes.begin());
  info.SetText(exitinfo::kName, exitinfo::kNameCapacity, "Jan" + forged);
  info.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, "Utrecht\n\x01X");
  info.SetText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity, "030\r1234567");
  testing_support::WriteFileBytes(session() / "exitinfo.bbs",
                                  std::string(info.bytes.begin(), info.bytes.end()));

  testing_support::ProgramRun run = Door(kRegistration, /*local=*/false);
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The record goes back as the BBS wrote it.
  EXPECT_EQ(ReadFileBytes(session() / "exitinfo.bbs"), std::string(info.bytes.begin(), info.bytes.end()));

  std::vector<fs::path> forms = Files("forms");
  ASSERT_EQ(forms.size(), 1u);
  const std::string form = ReadFileBytes(forms[0]);
  const std::string clean_name = "Jan  FLAGS CRA --- fake";
  for (const std::string& line :
       {" Naam               : " + clean_name, std::string(" Woonplaats         : Utrecht  X"),
        std::string(" Telefoon Voice     : 030 1234567"),
        std::string(" Dit formulier is gemaakt op : DE VERLICHTE  PID: FAKE PIXEL BBS door Dozuvura V" + testing_support::kRelease)}) {
    EXPECT_NE(form.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  }
  // Twenty-four lines, each ended by CR LF, no other CR or control character.
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const auto c = static_cast<unsigned char>(form[i]);
    if (c == '\r') {
      ASSERT_EQ(form[i + 1], '\n') << i;
      ++line_ends;
      ++i;
      continue;
    }
    EXPECT_GE(c, 0x20) << "at " << i;
  }
  EXPECT_EQ(line_ends, 24u);

  std::vector<fs::path> msgs = Files("netmail");
  ASSERT_EQ(msgs.size(), 1u);
  const std::string msg = ReadFileBytes(msgs[0]);
  ASSERT_GT(msg.size(), kMsgHeaderSize);
  std::vector<std::string> lines;
  std::string body = msg.substr(kMsgHeaderSize, msg.size() - kMsgHeaderSize - 1);
  for (std::size_t start = 0; start <= body.size();) {
    std::size_t end = body.find('\r', start);
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 30u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool kludge = i < 3;
    EXPECT_EQ(!lines[i].empty() && lines[i][0] == '\x01', kludge) << i << ": " << lines[i];
    EXPECT_EQ(lines[i].rfind("--- ", 0) == 0, i == 28) << i << ": " << lines[i];
  }
  const std::string subject = clean_name + " heeft zich als donateur aangemeld.";
  EXPECT_EQ(msg.substr(72, subject.size() + 1), subject + '\0');
  testing_support::ExpectTosserAccepts(msgs[0].string(),
                                       {"Gelvane-Door v" + testing_support::kRelease, "Karel Dekker", subject, "2:280/1", "2:280/1", "0x0181"});
}

}  // namespace
