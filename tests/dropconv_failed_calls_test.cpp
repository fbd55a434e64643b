// Calls that go wrong, run through the built programs as a BBS runs them
// (vorn-run in front of the door): for each broken set-up or failed call,
// what the caller was sent, the exit code and the lines the sysop finds in
// the door directory. None of them may end in silence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/exitinfo_record.h"
#include "shared/setup_record.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuiltProgram;
using testing_support::Join;
using testing_support::ProgramRun;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int kDeadline_s = 60;

// Enter for the welcome screen, J, the form's fields up to the confirmation.
const std::string kUpToConfirmation = "\rJ\rDorpsstraat 1\r1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\r";
const std::string kConfirmation = "J\r\r";
const std::string kConfirmationPrompt = "Heeft u alles goed ingevuld";
// The Dutch line every refusal of vorn-run sends the caller.
const std::string kRefusalLine = "De donateursregistratie kan nu niet beginnen";

// Piet Jansen of Amersfoort on node 1, as a BBS leaves DORINFO1.DEF.
std::string PietDorinfo() {
  return Join({"PIXEL BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0", "Piet", "Jansen", "Amersfoort", "1",
               "100", "45"},
              "\r\n");
}

// A running program on pipes: keys typed in, the caller's screen (with
// standard error) read back.
class Call {
 public:
  Call(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env,
       const std::function<void()>& in_child = [] {}) {
    child_ = testing_support::ForkOnPipes([&] {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const char* name : {"FOSSIL", "KV_DEBUG", "RASEM", "VORN_DIR"}) unsetenv(name);
      setenv("LOCAL_CONSOLE", "none", 1);
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
      in_child();
      testing_support::ExecProgram(argv);
    });
  }
  ~Call() {
    if (child_.pid > 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, nullptr, 0);
    }
    for (int fd : {child_.to_child, child_.from_child}) {
      if (fd >= 0) close(fd);
    }
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  pid_t pid() const { return child_.pid; }
  const std::string& output() const { return output_; }

  void Type(const std::string& keys) {
    if (write(child_.to_child, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE();
  }

  // Reads until the text has come, the program's output ends or the deadline.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadline_s);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
    return true;
  }

  // Reads to the end of the output and waits for the program.
  ProgramRun Finish() {
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadline_s);
    while (ReadSome()) {
      if (std::chrono::steady_clock::now() > deadline) {
        run.timed_out = true;
        kill(child_.pid, SIGKILL);
        break;
      }
    }
    int status = 0;
    waitpid(child_.pid, &status, 0);
    child_.pid = -1;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.output = output_;
    return run;
  }

 private:
  // False at the end of the output.
  bool ReadSome() {
    pollfd entry{child_.from_child, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(child_.from_child, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  testing_support::PipedChild child_;
  std::string output_;
};

// The door's process under vorn-run, once it runs.
pid_t DoorUnder(pid_t vorn_run) {
  std::ifstream children("/proc/" + std::to_string(vorn_run) + "/task/" + std::to_string(vorn_run) + "/children");
  pid_t door = -1;
  children >> door;
  return door;
}

// A door installed beside its configuration, screens, form and netmail
// directories, and the drop directory of node 1 with Piet's DORINFO1.DEF.
class Installation {
 public:
  Installation() {
    fs::create_directories(door_dir() / "forms");
    fs::create_directories(door_dir() / "netmail");
    fs::create_directories(drop());
    fs::copy_file(BuiltProgram("vorn"), door_dir() / "vorn");
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() / "examples")) {
      if (entry.path().extension() == ".ans") fs::copy_file(entry.path(), door_dir() / entry.path().filename());
    }
    WriteConfiguration(door_dir() / "forms");
    WriteFileBytes(drop() / "DORINFO1.DEF", PietDorinfo());
  }

  void WriteConfiguration(const fs::path& form_dir) const {
    SetupRecord record;
    record.FormDir = form_dir.string();
    record.NetmailDir = (door_dir() / "netmail").string();
    record.AnsiDir = door_dir().string();
    record.AddrZone = "2";
    record.AddrNet = "280";
    record.AddrNode = "1";
    const auto bytes = record.Encode();
    WriteFileBytes(config(), std::string(bytes.begin(), bytes.end()));
  }

  const fs::path& root() const { return root_.path(); }
  fs::path door_dir() const { return root_.path() / "door"; }
  fs::path drop() const { return root_.path() / "bbs-node1"; }
  fs::path work() const { return root_.path() / "work"; }
  fs::path config() const { return door_dir() / "SetVorn.CFG"; }
  // Where the programs' standard error goes, apart from the caller's line.
  fs::path stderr_file() const { return root_.path() / "stderr"; }

  std::vector<std::string> VornRun(std::vector<std::string> options = {}) const {
    std::vector<std::string> argv = {BuiltProgram("vorn-run"), "--dir", door_dir().string(), "--work",
                                     work().string(), "--vorn", (door_dir() / "vorn").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(drop().string());
    return argv;
  }

  std::string File(const fs::path& path) const { return fs::exists(path) ? ReadFileBytes(path) : std::string(); }
  std::string Log(const char* name) const { return File(door_dir() / name); }

  std::size_t Forms() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(door_dir() / "forms"), fs::directory_iterator()));
  }

 private:
  TempDir root_;
};

// In the child: standard error to a file of its own, and descriptor 3 a
// plain file open both ways.
void SeparateStandardErrorAndOpenAPlainFile(const Installation& at) {
  const int error = open(at.stderr_file().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (error >= 0) {
    dup2(error, 2);
    close(error);
  }
  const int file = open((at.root() / "plain").c_str(), O_RDWR | O_CREAT, 0600);
  if (file >= 0 && file != 3) {
    dup2(file, 3);
    close(file);
  }
}

TEST(FailedCall, EachBrokenSetUpEndsWithItsCauseInTheDoorDirectory) {
  struct Row {
    const char* what;
    std::function<void(const Installation&)> arrange;
    std::vector<std::string> options;
    int exit_code;
    std::vector<std::string> caller_sees;
    std::vector<std::string> stderr_says;
    std::vector<std::string> log_says;  // ERROR01.LOG
    std::string err_says;               // ERROR01.ERR
    std::string call_log_says;          // CALLS.LOG
    std::string check_says;             // vorn-run --check beforehand, "" when it cannot know
  };
  const auto nothing = [](const Installation&) {};
  const std::vector<Row> rows = {
      {"a closed descriptor in FOSSIL", nothing, {"--fossil", "fd:47"}, 12, {},
       {"vorn: The caller's line FOSSIL=fd:47 cannot be used: descriptor 47 is not open"},
       {"The caller's line FOSSIL=fd:47 cannot be used: descriptor 47 is not open; the BBS must hand the door the "
        "caller's socket or terminal"},
       "   Caller's Line Unusable\r\n", " | Piet Jansen | Caller's Line Unusable | exit 12 | ", ""},
      {"a plain file as the caller's descriptor", nothing, {"--fossil", "fd:3"}, 12, {}, {},
       {"FOSSIL=fd:3 cannot be used: descriptor 3 is a plain file, not a socket or a terminal"},
       "   Caller's Line Unusable\r\n", " | Caller's Line Unusable | exit 12 | ", ""},
      {"a FOSSIL that is no setting", nothing, {"--fossil", "modem"}, 12, {}, {},
       {"FOSSIL=modem cannot be used: it is no line setting"}, "   Caller's Line Unusable\r\n",
       " | Caller's Line Unusable | exit 12 | ",
       "PROBLEM  caller's line: FOSSIL=modem is no line setting: the door would end with 12"},
      {"DOOR32.SYS names a socket handle that is a plain file",
       [](const Installation& at) {
         fs::remove(at.drop() / "DORINFO1.DEF");
         WriteFileBytes(at.drop() / "DOOR32.SYS",
                        Join({"2", "3", "38400", "Mystic 1.12 A48", "1", "Piet Jansen", "Pietje", "100", "45", "1",
                              "1"},
                             "\r\n"));
       },
       {"--sysop", "Karel Dekker", "--bbs-name", "Pixel"}, 12, {}, {},
       {"DOOR32.SYS line 2: the socket handle 3 is neither a socket nor a terminal here"}, "",
       " | DOOR32.SYS | Piet Jansen | refused: ",
       "PROBLEM  caller's line: DOOR32.SYS line 2: the socket handle 3 is neither a socket nor a terminal here"},
      {"a configuration of 100 bytes", [](const Installation& at) { fs::resize_file(at.config(), 100); }, {}, 100,
       {},
       {"vorn-run: the configuration SETVORN is 100 bytes, shorter than the 168 bytes setvorn writes"},
       {"the configuration SETVORN is 100 bytes, shorter than the 168 bytes setvorn writes",
        "I/O ERROR : Disk read error, read past eof on Typed File"},
       "", " | run-time error 100, I/O ERROR : Disk read error, read past eof on Typed File | exit 100 | ",
       "PROBLEM  configuration: the configuration SETVORN is 100 bytes, shorter than the 168 bytes"},
      {"a text file for a configuration",
       [](const Installation& at) {
         WriteFileBytes(at.config(), "FormDir=/srv/forms\n" + std::string(200, '#') + "\x1b[2J\n");
       },
       {}, 6, {},
       {"vorn-run: the configuration SETVORN is not one setvorn wrote: the form directory at byte 0 claims 70 "
        "characters, more than its 50 (it begins \"FormDir=/srv/forms\\x0A#####...\")"},
       {"SETVORN is not one setvorn wrote"}, "   Directory Change/Read Error\r\n",
       " | Directory Change/Read Error | exit 6 | ",
       "PROBLEM  configuration: the configuration SETVORN is not one setvorn wrote"},
      {"a door program that cannot be started", nothing, {"--vorn", "no-such-vorn/vorn"}, 127, {}, {},
       {"cannot start the door ", "no-such-vorn/vorn for caller Piet Jansen: No such file or directory"}, "",
       " | the door could not be started (see ERROR01.LOG) | exit 127 | ",
       "PROBLEM  door program: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Installation at;
    row.arrange(at);
    if (!row.check_says.empty()) {
      // What --check says first, run as the BBS would run the entry.
      std::vector<std::string> check = at.VornRun(row.options);
      check.insert(check.begin() + 1, "--check");
      Call checking(check, at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
      const ProgramRun checked = checking.Finish();
      EXPECT_EQ(checked.exit_code, 1) << checked.output;
      const auto config_named = [&at](std::string text) {
        const std::size_t at_name = text.find("SETVORN");
        if (at_name != std::string::npos) text.replace(at_name, 7, at.config().string());
        return text;
      };
      EXPECT_NE(checked.output.find(config_named(row.check_says)), std::string::npos) << checked.output;
      fs::remove(at.stderr_file());
    }
    // A later --vorn wins over the installation's.
    Call call(at.VornRun(row.options), at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
    const ProgramRun run = call.Finish();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.output;
    const auto named = [&at](std::string text) {
      const std::size_t at_name = text.find("SETVORN");
      if (at_name != std::string::npos) text.replace(at_name, 7, at.config().string());
      return text;
    };
    for (const std::string& seen : row.caller_sees) {
      EXPECT_NE(run.output.find(seen), std::string::npos) << seen << "\n" << run.output;
    }
    const std::string said = at.File(at.stderr_file());
    for (const std::string& text : row.stderr_says) EXPECT_NE(said.find(named(text)), std::string::npos) << said;
    const std::string log = at.Log("ERROR01.LOG");
    for (const std::string& line : row.log_says) EXPECT_NE(log.find(named(line)), std::string::npos) << log;
    if (!row.err_says.empty()) {
      EXPECT_NE(at.Log("ERROR01.ERR").find(row.err_says), std::string::npos);
    }
    const std::string calls = at.Log("CALLS.LOG");
    EXPECT_NE(calls.find(row.call_log_says), std::string::npos) << calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
    // The caller's line never gets the host's paths.
    EXPECT_EQ(run.output.find(at.root().string()), std::string::npos) << run.output;
    EXPECT_EQ(at.Forms(), 0u);
  }
}

// The door dies of a signal in the middle of the form: vorn-run, which
// sees it, names the signal, the node and the caller.
TEST(FailedCall, ADoorKilledByASignalIsNamedInTheLog) {
  struct Row {
    int signal_number;
    const char* named;
  };
  for (const Row& row : {Row{SIGSEGV, "signal 11 (SIGSEGV, a crash)"}, Row{SIGABRT, "signal 6 (SIGABRT, a crash)"},
                         Row{SIGKILL, "signal 9 (SIGKILL: killed"}}) {
    SCOPED_TRACE(row.named);
    Installation at;
    Call call(at.VornRun(), at.root(), {});
    call.Type("\rJ\rDorpsstraat 1\r");
    ASSERT_TRUE(call.WaitFor("\x1b[9;32H")) << call.output();  // at the postcode
    const pid_t door = DoorUnder(call.pid());
    ASSERT_GT(door, 0);
    ASSERT_EQ(kill(door, row.signal_number), 0);
    const ProgramRun run = call.Finish();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 128 + row.signal_number);
    EXPECT_NE(at.Log("ERROR01.LOG").find("   vorn-run, node 1: the door on node 1 (caller Piet Jansen) ended by " +
                                         std::string(row.named)),
              std::string::npos)
        << at.Log("ERROR01.LOG");
    EXPECT_NE(at.Log("CALLS.LOG").find(" | Piet Jansen | the door was killed by " + std::string(row.named)),
              std::string::npos)
        << at.Log("CALLS.LOG");
    EXPECT_EQ(at.Forms(), 0u);
  }
}

// A SIGTERM or SIGHUP that is there when a program starts (held back here
// until it runs, as it would come in its first milliseconds): the reason's
// exit code and its line in the log, never a silent death.
TEST(FailedCall, ASignalAtTheFirstInstantEndsWithItsReason) {
  struct Row {
    const char* what;
    bool through_vorn_run;
    int signal_number;
    int exit_code;
    const char* logged;  // in ERROR01.ERR, or ERROR01.LOG for vorn-run
  };
  const std::vector<Row> rows = {
      {"the door, SIGTERM", false, SIGTERM, 255, "   Terminated by the BBS (SIGTERM)\r\n"},
      {"the door, SIGHUP", false, SIGHUP, 1, "   Carrier Lost\r\n"},
      {"vorn-run, SIGTERM", true, SIGTERM, 255,
       "vorn-run, node 1: the call on node 1 (caller Piet Jansen) ended by signal 15 (SIGTERM) before the door "
       "started"},
      {"vorn-run, SIGHUP", true, SIGHUP, 1,
       "vorn-run, node 1: the call on node 1 (caller Piet Jansen) ended by signal 1 (SIGHUP) before the door "
       "started"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Installation at;
    // The door alone runs where the BBS left the drop files, with them.
    fs::copy_file(at.drop() / "DORINFO1.DEF", at.door_dir() / "DORINFO1.DEF");
    ExitInfoRecord record;
    record.SetText(exitinfo::kName, exitinfo::kNameCapacity, "Piet Jansen");
    WriteFileBytes(at.door_dir() / "EXITINFO.BBS", std::string(record.bytes.begin(), record.bytes.end()));
    const std::vector<std::string> argv =
        row.through_vorn_run ? at.VornRun() : std::vector<std::string>{(at.door_dir() / "vorn").string()};
    const int number = row.signal_number;
    Call call(argv, row.through_vorn_run ? at.root() : at.door_dir(), {"FOSSIL=stdio"}, [number] {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, number);
      sigprocmask(SIG_BLOCK, &held, nullptr);
      raise(number);
    });
    const ProgramRun run = call.Finish();
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.output;
    const std::string log = at.Log(row.through_vorn_run ? "ERROR01.LOG" : "ERROR01.ERR");
    EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    if (row.through_vorn_run) {
      EXPECT_NE(at.Log("CALLS.LOG").find(" before the door started | exit " + std::to_string(row.exit_code) + " | "),
                std::string::npos)
          << at.Log("CALLS.LOG");
    }
    EXPECT_EQ(run.output.find("Wilt u doorgaan"), std::string::npos) << run.output;
  }
}

// A relative --dir, --work, --vorn and drop directory, as a sysop types
// them in a door entry run from the BBS's directory: the call is the same
// as with whole paths, and the door finds its directory.
TEST(FailedCall, RelativePathsWorkAsWholeOnes) {
  Installation at;
  const std::vector<std::string> argv = {BuiltProgram("vorn-run"), "--dir", "door", "--work", "./work", "--vorn",
                                         "door/vorn", "bbs-node1"};
  Call call(argv, at.root(), {"VORN_DIR=elsewhere"},
            [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
  call.Type(kUpToConfirmation + kConfirmation);
  const ProgramRun run = call.Finish();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Aanmelding met succes weggeschreven"), std::string::npos) << run.output;
  EXPECT_EQ(at.Forms(), 1u);
  EXPECT_EQ(at.File(at.stderr_file()), "");
  EXPECT_TRUE(fs::is_directory(at.work() / "node1"));
  EXPECT_FALSE(fs::exists(at.work() / "node1" / "door"));
}

// A door installed without its door directory (a plain install): the
// directory and the way to give one on standard error, and no call.
TEST(FailedCall, ADoorWithoutItsDirectoryNamesIt) {
  Installation at;
  const fs::path missing = at.root() / "not-made";
  Call call({(at.door_dir() / "vorn").string()}, at.drop(), {"VORN_DIR=" + missing.string(), "FOSSIL=stdio"});
  const ProgramRun run = call.Finish();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_NE(run.output.find("vorn: the door directory " + missing.string() +
                            "/ does not exist or cannot be entered; give the door's directory in VORN_DIR"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Runtime error"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(missing));
}

// The form directory fills up while the caller types: the confirmed form
// cannot be written. The sysop learns whose registration it was and where
// its answers went; the caller is told in one line.
TEST(FailedCall, AFormDirectoryThatFillsUpKeepsTheAnswersInTheDoorDirectory) {
  Installation at;
  const fs::path forms = at.root() / "full-forms";
  fs::create_directories(forms);
  testing_support::FullFileSystem disk(forms);
  if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (that needs root)";
  at.WriteConfiguration(forms);
  Call call(at.VornRun(), at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
  call.Type(kUpToConfirmation);
  ASSERT_TRUE(call.WaitFor(kConfirmationPrompt)) << call.output();
  disk.Fill();
  call.Type(kConfirmation);
  const ProgramRun run = call.Finish();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 101) << run.output;
  EXPECT_NE(run.output.find("Uw aanmelding kon niet worden opgeslagen; de sysop is op de hoogte gebracht."),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Aanmelding met succes"), std::string::npos);
  EXPECT_TRUE(disk.Others().empty());
  const fs::path kept = at.door_dir() / "UNSAVED-Jansen_1.DON";
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_NE(ReadFileBytes(kept).find(" Adres              : Dorpsstraat 1\r\n"), std::string::npos);
  EXPECT_EQ(testing_support::FileModeBits(kept) & 0007u, 0u);
  const std::string log = at.Log("ERROR01.LOG");
  EXPECT_NE(log.find("The form of Piet Jansen cannot be saved in " + forms.string() +
                     ": I/O ERROR : Disk write error; the registration is lost unless it was kept elsewhere; its "
                     "answers are kept in " + kept.string()),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_empty(at.door_dir() / "netmail"));
  EXPECT_NE(at.Log("CALLS.LOG").find(" | Piet Jansen | registration NOT SAVED: its answers are in " + kept.string() +
                                     "; run-time error 101, I/O ERROR : Disk write error | exit 101 | "),
            std::string::npos)
      << at.Log("CALLS.LOG");
  // vorn-forms names it at every listing.
  const ProgramRun listed = testing_support::RunProgramIn(at.root(), {BuiltProgram("vorn-forms")},
                                                          {"VORN_DIR=" + at.door_dir().string()});
  EXPECT_NE(listed.output.find("vorn-forms: " + kept.string() + ": a registration its form directory would not take"),
            std::string::npos)
      << listed.output;
}

// A day of calls on one node: the call log alone says who registered, who
// declined, and which calls failed and why.
TEST(FailedCall, TheCallLogTellsHowEachCallWent) {
  Installation at;
  struct OneCall {
    const char* what;
    std::string input;
    std::vector<std::string> options;
    std::string logged;
    std::string error_logged = "";  // in ERROR01.LOG too
  };
  const std::vector<OneCall> calls = {
      {"registered", kUpToConfirmation + kConfirmation, {},
       " | node 1 | DORINFO1.DEF | Piet Jansen | registered as Jansen_1.DON | exit 0 | 0:0"},
      {"declined", "\rN\r ", {}, " | node 1 | DORINFO1.DEF | Piet Jansen | declined | exit 0 | "},
      {"hung up", "\rJ\r", {}, " | node 1 | DORINFO1.DEF | Piet Jansen | Carrier Lost | exit 1 | "},
      // A door entry that cannot be read starts no door, but is named.
      {"refused", "", {"--node", "x"},
       " | node - | - | - | refused: the door entry cannot be read: --node wants a node number, not \"x\" | exit 64 | ",
       "vorn-run: the door entry cannot be read: --node wants a node number, not \"x\"; no door was started. It reads: "
       "vorn-run --dir "},
  };
  for (const OneCall& one : calls) {
    SCOPED_TRACE(one.what);
    Call call(at.VornRun(one.options), at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
    call.Type(one.input);
    if (one.logged.find("Carrier Lost") != std::string::npos) {
      ASSERT_TRUE(call.WaitFor("\x1b[8;32H")) << call.output();  // at the address
      kill(call.pid(), SIGHUP);
    }
    const ProgramRun run = call.Finish();
    ASSERT_FALSE(run.timed_out);
    const std::string log = at.Log("CALLS.LOG");
    if (!one.logged.empty()) {
      const std::size_t last_line = log.rfind('\n', log.size() - 2);
      const std::string line = log.substr(last_line == std::string::npos ? 0 : last_line + 1);
      EXPECT_NE(line.find(one.logged), std::string::npos) << log;
      EXPECT_EQ(line[4], '-') << line;  // 2027-01-04 21:07:13
    }
    if (!one.error_logged.empty()) {
      EXPECT_NE(at.Log("ERROR01.LOG").find(one.error_logged), std::string::npos) << at.Log("ERROR01.LOG");
    }
    const auto calls_so_far = static_cast<std::size_t>(&one - calls.data()) + 1;
    EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), calls_so_far) << log;
  }
  EXPECT_EQ(testing_support::FileModeBits(at.door_dir() / "CALLS.LOG") & 0007u, 0u);
}

// One rule for every program's command line: --help shows the usage and
// ends with 0; an unknown option or a missing value is named, with a
// one-line usage hint, and ends with 64 before anything starts (setvorn's
// dialogue, the door's call), run on a terminal as a sysop would.
TEST(CommandLine, EveryProgramFollowsOneUsageRule) {
  struct Row {
    std::vector<std::string> argv;
    int exit_code;
    std::vector<std::string> says;
  };
  const std::vector<std::string> programs = {"vorn", "setvorn", "vorn-run", "vorn-forms", "vorn-watch", "mkdropfiles"};
  std::vector<Row> rows;
  for (const std::string& program : programs) {
    rows.push_back({{program, "--help"}, 0, {"sage: " + program}});
    rows.push_back({{program, "--bogus"}, 64,
                    {program + ": unknown option --bogus\r\nusage: " + program, "(see '" + program + " --help')\r\n"}});
  }
  rows.push_back({{"vorn", "-h"}, 0, {"Usage: vorn [/N<node>] [/debug]"}});
  rows.push_back({{"vorn", "/N2", "-x"}, 64, {"vorn: unknown option -x\r\n"}});
  rows.push_back({{"setvorn", "forms"}, 64, {"setvorn: setvorn takes no arguments, not \"forms\"\r\nusage: setvorn"}});
  rows.push_back({{"vorn-run", "--dir"}, 64, {"vorn-run: --dir wants a value\r\nusage: vorn-run"}});
  rows.push_back({{"vorn-watch", "--dir"}, 64, {"vorn-watch: --dir wants a value\r\nusage: vorn-watch"}});
  rows.push_back({{"mkdropfiles", "exitinfo", "EXITINFO.BBS", "--name"}, 64,
                  {"mkdropfiles: --name wants a value\r\nusage: mkdropfiles"}});
  for (const Row& row : rows) {
    SCOPED_TRACE(Join(row.argv, " "));
    TempDir dir;
    std::vector<std::string> argv = row.argv;
    argv[0] = BuiltProgram(argv[0]);
    const ProgramRun run = testing_support::RunProgramIn(dir.path(), argv, {"LOCAL_CONSOLE=none"}, "", true, 30);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.output;
    for (const std::string& text : row.says) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    // Nothing started: no screen drawn, no file written.
    EXPECT_EQ(run.output.find("\x1b["), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The door entry kept short: what would not fit a package's command line
// (Synchronet's SCFG keeps 100 characters) comes from a settings file, and
// what the command line gives wins over it.
TEST(FailedCall, ASettingsFileKeepsTheDoorEntryShort) {
  Installation at;
  const fs::path settings = at.root() / "vorn-run.conf";
  WriteFileBytes(settings, "# vorn-run's settings\n"
                           "dir = " + at.door_dir().string() + "\n"
                           "work=" + at.work().string() + "   \n"
                           "vorn = " + (at.door_dir() / "vorn").string() + "\n"
                           "sysop = Anna de Boer\n"
                           "bbs-name = De Verlichte Pixel  # the form's and the closing line's\n"
                           "\n"
                           "utf8 = no\n");
  const std::vector<std::string> entry = {BuiltProgram("vorn-run"), "--config", settings.string(), "--sysop",
                                          "Karel Dekker", at.drop().string()};
  // The entry as a package would keep it, with the program's installed path.
  EXPECT_LE(std::string("/usr/bin/vorn-run --config /etc/vorn/vorn-run.conf --node %# %n").size(), 100u);
  fs::remove(at.drop() / "DORINFO1.DEF");
  WriteFileBytes(at.drop() / "DOOR.SYS",
                 Join({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Piet Jansen", "Amersfoort",
                       "033-1234567", "033-7654321", "X", "100", "86", "12/18/26", "2700", "45", "GR", "24"},
                      "\r\n"));
  Call call(entry, at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
  call.Type(kUpToConfirmation + kConfirmation);
  const ProgramRun run = call.Finish();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output << at.File(at.stderr_file());
  EXPECT_NE(run.output.find("gemeld aan Karel Dekker !"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("We keren terug naar DE VERLICHTE PIXEL"), std::string::npos) << run.output;
  EXPECT_EQ(at.Forms(), 1u);
  EXPECT_TRUE(fs::is_directory(at.work() / "node1"));
  EXPECT_NE(at.Log("CALLS.LOG").find("registered as Jansen_1.DON"), std::string::npos);

  struct Row {
    std::string text;
    std::string says;
  };
  for (const Row& row : {Row{"colour = blue\n", "line 1: unknown setting colour"},
                         Row{"dir\n", "line 1: \"dir\" is not key = value"},
                         Row{"# fine\nutf8 = maybe\n", "line 2: utf8 is yes or no, not \"maybe\""},
                         Row{"sysop =\n", "line 1: sysop wants a value"}}) {
    SCOPED_TRACE(row.text);
    WriteFileBytes(settings, row.text);
    Call wrong(entry, at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
    const ProgramRun refused = wrong.Finish();
    EXPECT_EQ(refused.exit_code, 64);
    EXPECT_NE(at.File(at.stderr_file()).find("vorn-run: " + settings.string() + " " + row.says), std::string::npos)
        << at.File(at.stderr_file());
  }
  Call missing({BuiltProgram("vorn-run"), "--config", (at.root() / "none.conf").string(), at.drop().string()},
               at.root(), {}, [&at] { SeparateStandardErrorAndOpenAPlainFile(at); });
  EXPECT_EQ(missing.Finish().exit_code, 64);
  EXPECT_NE(at.File(at.stderr_file()).find("cannot read the settings " + (at.root() / "none.conf").string()),
            std::string::npos);
}

// A package that runs the door on a terminal while its DOOR32.SYS names a
// socket (its stdio setting without --fossil stdio): the check, run as the
// BBS runs the entry, names the disagreement and the option that mends it.
TEST(FailedCall, TheCheckSeesADoor32SocketThatIsNotThere) {
  Installation at;
  fs::remove(at.drop() / "DORINFO1.DEF");
  WriteFileBytes(at.drop() / "DOOR32.SYS",
                 Join({"2", "47", "38400", "Magicka 0.15", "1", "Piet Jansen", "Pietje", "100", "45", "1", "1"}, "\r\n"));
  const std::vector<std::string> check = {BuiltProgram("vorn-run"), "--check", "--dir", at.door_dir().string(),
                                          "--work", at.work().string(), "--vorn", (at.door_dir() / "vorn").string()};
  std::vector<std::string> plain = check;
  plain.push_back(at.drop().string());
  const ProgramRun run = testing_support::RunProgramIn(at.root(), plain, {}, "", true, 30);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("PROBLEM  caller's line: DOOR32.SYS names the socket 47, which is not open here, while "
                            "standard input is a terminal: the package runs the door on a terminal (its stdio "
                            "setting) and its drop file disagrees; give --fossil stdio"),
            std::string::npos)
      << run.output;
  std::vector<std::string> mended = check;
  mended.insert(mended.end(), {"--fossil", "stdio", at.drop().string()});
  const ProgramRun again = testing_support::RunProgramIn(at.root(), mended, {}, "", true, 30);
  EXPECT_NE(again.output.find("ok       caller's line: FOSSIL=stdio"), std::string::npos) << again.output;
}

}  // namespace
