// The sysop's set-up as the built door meets it at start-up: each broken
// piece against what the caller is asked, the exit code and the error log.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int kRunTimeout_s = 60;
constexpr char kFirstQuestion[] = "Wilt u doorgaan met aanmelden";
// Enter for the welcome screen, J, the ten fields, J to confirm, Enter.
const std::string kRegistration =
    "\rJ\rDorpsstraat 1\r1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";

enum class Broken {
  kNothing,
  kFormDirMissing,
  kFormDirNotWritable,
  kNetmailDirMissing,
  kScreenDirMissing,
  kConfigMissing,
  kConfigUnreadable,
  kFormDirEmpty,
  kNetmailDirEmpty,
  kScreenDirEmpty,
};

struct SetupCase {
  const char* what;
  Broken broken;
  bool asked;                        // the caller gets the first question
  int exit_code;
  std::vector<std::string> logged;   // in ERROR01.LOG, with SESSION for the session directory
  std::vector<std::string> shown;    // in what the caller and the sysop were sent
  std::string checked;               // the line of vorn-run --check that names it; empty: all hold
};

std::string WithSession(std::string text, const std::string& session) {
  const std::string mark = "SESSION";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + session.size())) {
    text.replace(at, mark.size(), session);
  }
  return text;
}

const SetupCase kCases[] = {
    {"a good set-up", Broken::kNothing, true, 0, {}, {"Aanmelding met succes weggeschreven"}, ""},
    // An empty directory is none: never the drive's root, nor the current
    // directory, which holds the example screens here.
    {"form directory empty", Broken::kFormDirEmpty, false, 6,
     {"The form directory in SESSION/SetVorn.CFG is empty: the door saves nothing without one; the call ends "
      "before the questions (run setvorn again and name it)\r\n"},
     {},
     "PROBLEM  form directory: none: SetVorn.CFG leaves it empty, and the door ends every call with 6 before the "
     "questions; run setvorn again in the door directory and name it\n"},
    {"netmail directory empty", Broken::kNetmailDirEmpty, false, 6,
     {"The netmail directory in SESSION/SetVorn.CFG is empty: "},
     {},
     "PROBLEM  netmail directory: none: SetVorn.CFG leaves it empty, and the door ends every call with 6 before "
     "the questions; "},
    {"screen directory empty", Broken::kScreenDirEmpty, true, 0,
     {"The screen directory in SESSION/SetVorn.CFG is empty; the caller sees no screens (run setvorn again and "
      "name it)\r\n"},
     {"ShowFile Error: missing file: ", "VORN.ANS", "Aanmelding met succes weggeschreven"},
     "PROBLEM  screen directory: none: SetVorn.CFG leaves it empty, and the door shows the caller no screens; "},
    {"form directory missing", Broken::kFormDirMissing, false, 6,
     {"Form directory SESSION/forms cannot take a form: DOS ERROR : Path not found; the call ends before the "
      "questions\r\n"},
     {"A Directory Change error has occured trying to locate", "SESSION/forms"},
     "PROBLEM  form directory: SESSION/forms: DOS ERROR : Path not found; create it, writable by the door's user, or "
     "run setvorn again in the door directory and name another\n"},
    {"form directory not writable", Broken::kFormDirNotWritable, false, 6,
     {"Form directory SESSION/forms cannot take a form: "},
     {"A Directory Change error has occured trying to locate", "SESSION/forms"},
     "PROBLEM  form directory: SESSION/forms: "},
    {"netmail directory missing", Broken::kNetmailDirMissing, true, 0,
     {"Netmail directory SESSION/netmail cannot take a netmail: DOS ERROR : Path not found; forms are saved "
      "without their netmail\r\n",
      "Netmail to SESSION/netmail failed: DOS ERROR : Path not found; the form SESSION/forms/VRIES__1.DON is "
      "saved\r\n"},
     {"Aanmelding weggeschreven, maar melden aan"},
     "PROBLEM  netmail directory: SESSION/netmail: DOS ERROR : Path not found; "},
    {"screen directory missing", Broken::kScreenDirMissing, true, 0,
     {"Screen directory SESSION/screens cannot be read: DOS ERROR : Path not found; the caller sees no "
      "screens\r\n"},
     {"ShowFile Error: missing file: ", "Aanmelding met succes weggeschreven"},
     "PROBLEM  screen directory: SESSION/screens: DOS ERROR : Path not found; put the five screens there, or run "
     "setvorn again in the door directory\n"},
    {"configuration missing", Broken::kConfigMissing, false, 0,
     {"Cannot open SESSION/setvorn.cfg for reading and writing: DOS ERROR : File not found; run setvorn in the "
      "door directory\r\n"},
     {"We keren terug naar"},
     "PROBLEM  configuration: no SetVorn.CFG in SESSION/; run setvorn there (or give --dir the door's "
     "directory)\n"},
    {"configuration unreadable", Broken::kConfigUnreadable, false, 0,
     {"Cannot open SESSION/SetVorn.CFG for reading and writing: DOS ERROR : File access denied\r\n"},
     {"We keren terug naar"},
     "PROBLEM  configuration: SESSION/SetVorn.CFG: DOS ERROR : File access denied; the door's user must be able to "
     "read and write it\n"},
};

class DoorSetupCheck : public ::testing::Test {
 protected:
  // The example session with the forms, netmail and screens in directories
  // of their own, named in the configuration by their full paths.
  void MakeSession() {
    const std::string command = testing_support::MakeSessionCommand(session(), "remote");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::create_directory(session() / "screens");
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() / "examples")) {
      if (entry.path().extension() == ".ans") fs::copy_file(entry.path(), session() / "screens" / entry.path().filename());
    }
    fs::remove(session() / "setvorn.cfg");
    const std::string setup = "'" + testing_support::BuiltProgram("mkdropfiles") + "' setup '" +
                              (session() / "SetVorn.CFG").string() + "' --form-dir '" +
                              (session() / "forms").string() + "' --netmail-dir '" +
                              (session() / "netmail").string() + "' --ansi-dir '" +
                              (session() / "screens").string() + "' --zone 2 --net 280 --node 1";
    ASSERT_EQ(std::system(setup.c_str()), 0) << setup;
  }

  // Breaks one piece; false when this user cannot break it that way.
  bool Break(Broken broken) {
    switch (broken) {
      case Broken::kNothing: return true;
      case Broken::kFormDirMissing: fs::remove_all(session() / "forms"); return true;
      case Broken::kFormDirNotWritable:
        // As root, permissions do not stop a write: a read-only mount does.
        if (geteuid() == 0) return std::system("unshare -m true >/dev/null 2>&1") == 0;
        fs::permissions(session() / "forms", fs::perms::owner_read | fs::perms::owner_exec);
        return true;
      case Broken::kNetmailDirMissing: fs::remove_all(session() / "netmail"); return true;
      case Broken::kScreenDirMissing: fs::remove_all(session() / "screens"); return true;
      case Broken::kConfigMissing: fs::remove(session() / "SetVorn.CFG"); return true;
      case Broken::kFormDirEmpty:
      case Broken::kNetmailDirEmpty:
      case Broken::kScreenDirEmpty: {
        const auto dir = [&](Broken empty, const char* name) {
          return broken == empty ? std::string("''") : "'" + (session() / name).string() + "'";
        };
        const std::string setup = "'" + testing_support::BuiltProgram("mkdropfiles") + "' setup '" +
                                  (session() / "SetVorn.CFG").string() + "' --form-dir " +
                                  dir(Broken::kFormDirEmpty, "forms") + " --netmail-dir " +
                                  dir(Broken::kNetmailDirEmpty, "netmail") + " --ansi-dir " +
                                  dir(Broken::kScreenDirEmpty, "screens") + " --zone 2 --net 280 --node 1";
        return std::system(setup.c_str()) == 0;
      }
      case Broken::kConfigUnreadable:
        // Root reads any file: a directory in its place cannot be opened.
        if (geteuid() == 0) {
          fs::remove(session() / "SetVorn.CFG");
          fs::create_directory(session() / "SetVorn.CFG");
        } else {
          fs::permissions(session() / "SetVorn.CFG", fs::perms::none);
        }
        return true;
    }
    return false;
  }

  // A command in the session directory with the caller on a pipe pair that
  // stays open until it ends; standard error joins what the caller is sent.
  // As root, a form directory that is not writable is a read-only mount in
  // a mount namespace of the command's own.
  testing_support::ProgramRun Run(Broken broken, std::string command, const std::string& input) {
    if (broken == Broken::kFormDirNotWritable && geteuid() == 0) {
      command = "mount -t tmpfs -o ro tmpfs forms && " + command;
    }
    testing_support::ProgramRun run;
    const testing_support::PipedChild door = testing_support::ForkOnPipes([&] {
      if (chdir(session().c_str()) != 0) _exit(126);
      for (const char* setting : {"FOSSIL=stdio", "LOCAL_CONSOLE=none", "KV_DEBUG=", "RASEM="}) {
        putenv(const_cast<char*>(setting));
      }
      if (broken == Broken::kFormDirNotWritable && geteuid() == 0) {
        execlp("unshare", "unshare", "-m", "/bin/sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      } else {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      }
    });
    if (door.pid < 0) return run;
    const pid_t child = door.pid;
    if (write(door.to_child, input.data(), input.size()) < 0) kill(child, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeout_s);
    char buffer[4096];
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline) {
        run.timed_out = true;
        kill(child, SIGKILL);
        break;
      }
      pollfd entry{door.from_child, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      const ssize_t n = read(door.from_child, buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    close(door.to_child);
    close(door.from_child);
    return run;
  }
  testing_support::ProgramRun Door(Broken broken) { return Run(broken, "exec ./vorn", kRegistration); }
  // The check a sysop runs by hand: the door directory, work directories
  // under it, and the drop files the session holds.
  testing_support::ProgramRun Check(Broken broken) {
    const std::string where = "'" + session().string() + "'";
    return Run(broken,
               "exec '" + testing_support::BuiltProgram("vorn-run") + "' --check --dir " + where + " --work '" +
                   (session() / "work").string() + "' " + where,
               "");
  }

  // Every entry below the session with its size and modification time.
  std::string Snapshot() const {
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(session())) {
      std::error_code error;
      listing += entry.path().string() + " " +
                 std::to_string(entry.is_regular_file(error) ? entry.file_size(error) : 0) + " " +
                 std::to_string(fs::last_write_time(entry.path(), error).time_since_epoch().count()) + "\n";
    }
    return listing;
  }

  void Mend() {
    if (fs::exists(session() / "forms")) fs::permissions(session() / "forms", fs::perms::owner_all);
    if (fs::exists(session() / "SetVorn.CFG")) fs::permissions(session() / "SetVorn.CFG", fs::perms::owner_all);
  }

  fs::path session() const { return root_.path() / "session"; }

  TempDir root_;
};

TEST_F(DoorSetupCheck, EachBrokenPieceIsNamedBeforeTheCallerTypes) {
  for (const SetupCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MakeSession();
    if (!Break(c.broken)) {
      std::cout << "skipped: " << c.what << " cannot be set up by this user\n";
      continue;
    }
    const std::string before = Snapshot();
    const testing_support::ProgramRun check = Check(c.broken);
    EXPECT_EQ(Snapshot(), before) << "vorn-run --check wrote something";
    const testing_support::ProgramRun run = Door(c.broken);
    Mend();
    const std::string where = session().string();
    if (c.checked.empty()) {
      EXPECT_EQ(check.exit_code, 0) << check.output;
      EXPECT_EQ(check.output.find("PROBLEM"), std::string::npos) << check.output;
    } else {
      EXPECT_EQ(check.exit_code, 1) << check.output;
      EXPECT_NE(check.output.find("\n" + WithSession(c.checked, where)), std::string::npos)
          << c.checked << "\n" << check.output;
      // Only the broken item is named.
      std::size_t problems = 0;
      for (std::size_t at = check.output.find("PROBLEM"); at != std::string::npos;
           at = check.output.find("PROBLEM", at + 1)) {
        ++problems;
      }
      EXPECT_EQ(problems, 1u) << check.output;
    }
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(run.output.find(kFirstQuestion) != std::string::npos, c.asked) << run.output;
    for (const std::string& text : c.shown) {
      EXPECT_NE(run.output.find(WithSession(text, where)), std::string::npos) << text << "\n" << run.output;
    }
    const fs::path log_path = session() / "ERROR01.LOG";
    const std::string log = fs::exists(log_path) ? ReadFileBytes(log_path) : "";
    for (const std::string& entry : c.logged) {
      EXPECT_NE(log.find("   " + WithSession(entry, where)), std::string::npos) << entry << "\n" << log;
    }
    if (c.logged.empty()) {
      EXPECT_EQ(log, "");
    }
    if (c.exit_code == 6) {
      EXPECT_NE(ReadFileBytes(session() / "ERROR01.ERR").find("   Directory Change/Read Error\r\n"), std::string::npos);
      EXPECT_TRUE(fs::is_empty(session() / "netmail"));
    }
    // What could be saved was saved; nothing was asked for that could not be.
    if (c.asked && c.broken != Broken::kFormDirMissing) {
      EXPECT_EQ(fs::exists(session() / "forms" / "VRIES__1.DON"), true);
    }
  }
}

}  // namespace

namespace {

// The rest of what --check reads, each broken on its own in a good set-up.
TEST_F(DoorSetupCheck, CheckNamesEveryOtherBrokenItem) {
  struct OtherCase {
    const char* what;
    std::function<void(const fs::path&)> do_break;  // given the session directory
    std::vector<std::string> check_args;  // after --check --dir SESSION --work SESSION/work
    std::string checked;                  // the PROBLEM line, with SESSION
    bool needs_root = false;              // to give a directory to another user
  };
  const auto setup_with = [](const fs::path& session, const std::string& options) {
    const std::string setup = "'" + testing_support::BuiltProgram("mkdropfiles") + "' setup '" +
                              (session / "SetVorn.CFG").string() + "' " + options;
    ASSERT_EQ(std::system(setup.c_str()), 0) << setup;
  };
  const std::string full = "--netmail-dir '" + session().string() + "/netmail' --ansi-dir '" +
                           session().string() + "/screens' ";
  const OtherCase cases[] = {
      {"an address typed whole into the zone",
       [&](const fs::path& session) {
         setup_with(session, "--form-dir '" + session.string() + "/forms' " + full +
                              "--zone 2:28 --net 280 --node 1");
       },
       {},
       "PROBLEM  FidoNet address: \"2:28:280/1\": the zone is not a number"},
      {"a relative form directory",
       [&](const fs::path& session) { setup_with(session, "--form-dir forms " + full + "--zone 2 --net 280 --node 1"); },
       {},
       "PROBLEM  form directory: \"forms\\\" is relative to the door's current directory, the work directory " +
           (fs::path("SESSION") / "work" / "node1").string() + ", which vorn-run makes anew; give setvorn a full path\n"},
      {"a relative form directory, from a work directory that is there",
       [&](const fs::path& session) {
         setup_with(session, "--form-dir forms " + full + "--zone 2 --net 280 --node 1");
         fs::create_directories(session / "work" / "node1" / "forms");
       },
       {},
       "PROBLEM  form directory: \"forms\\\" is relative: from the work directory " +
           (fs::path("SESSION") / "work" / "node1").string() + " it leads to " +
           (fs::path("SESSION") / "work" / "node1" / "forms").string() + "; give setvorn a full path\n"},
      {"a form directory other users may write in",
       [](const fs::path& session) { fs::permissions(session / "forms", static_cast<fs::perms>(0777)); },
       {},
       "PROBLEM  form directory: SESSION/forms: other users may write in it (mode 0777), where donors' data, the "
       "configuration and the watch socket are; chmod o-w SESSION/forms\n"},
      {"a door directory other users may write in",
       [](const fs::path& session) { fs::permissions(session, static_cast<fs::perms>(0777)); },
       {},
       "PROBLEM  door directory: SESSION/: other users may write in it (mode 0777)"},
      {"a configuration that is none",
       [](const fs::path& session) {
         WriteFileBytes(session / "SetVorn.CFG", "x\x1b]0;pwned\x07" + std::string(200, 'x'));
       },
       {},
       "PROBLEM  configuration: the configuration SESSION/SetVorn.CFG is not one setvorn wrote: the form directory "
       "at byte 0 claims 120 characters, more than its 50 (it begins \"x\\x1B]0;pwned\\x07xxxxxxxxxxxxx...\")"},
      {"one screen missing", [](const fs::path& session) { fs::remove(session / "screens" / "D_Out.ans"); },
       {},
       "PROBLEM  screen D_Out.ans: SESSION/screens/D_Out.ans: DOS ERROR : File not found; the caller would see "
       "\"ShowFile Error: missing file\" instead\n"},
      {"no door program", [](const fs::path&) {}, {"--vorn", "SESSION/nowhere"},
       "PROBLEM  door program: SESSION/nowhere cannot be run; give --vorn the door program\n"},
      {"no drop files", [](const fs::path& session) { fs::create_directory(session / "empty"); },
       {"SESSION/empty"}, "PROBLEM  drop files: SESSION/empty: "},
      {"no BBS name in the drop files",
       [](const fs::path& session) {
         const std::string dorinfo = ReadFileBytes(session / "dorinfo1.def");
         WriteFileBytes(session / "dorinfo1.def", dorinfo.substr(dorinfo.find("\r\n")));
       },
       {"SESSION"},
       "PROBLEM  BBS name: none in the drop files: the form and the closing line name no BBS\n"},
      {"a work directory of another user",
       [](const fs::path& session) {
         fs::create_directories(session / "work" / "node1");
         ASSERT_EQ(chown((session / "work" / "node1").c_str(), 65534, 65534), 0);
       },
       {},
       "PROBLEM  work directory: SESSION/work/node1: it belongs to another user; remove it or give --work another "
       "directory\n",
       true},
      {"another caller's drop file beside this call's",
       [](const fs::path& session) {
         testing_support::WriteFileBytes(session / "DOOR32.SYS",
                                         "2\n5\n38400\nMystic 1.12\n1\nPiet Jansen\nPietje\n100\n45\n1\n1\n");
         fs::last_write_time(session / "DOOR32.SYS",
                             fs::last_write_time(session / "dorinfo1.def") - std::chrono::seconds(30));
       },
       {"SESSION"},
       "PROBLEM  drop files: DOOR32.SYS was written 30 seconds before dorinfo1.def; it is left from an earlier "
       "call and not used\n"},
  };
  for (const OtherCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::cout << "skipped: " << c.what << " needs root to give the directory away\n";
      continue;
    }
    MakeSession();
    c.do_break(session());
    const std::string where = session().string();
    std::vector<std::string> argv = {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", where,
                                     "--work", where + "/work"};
    for (const std::string& arg : c.check_args) argv.push_back(WithSession(arg, where));
    const std::string before = Snapshot();
    const testing_support::ProgramRun check = testing_support::RunProgramIn(session(), argv, {});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(check.exit_code, 1) << check.output;
    EXPECT_NE(check.output.find(WithSession(c.checked, where)), std::string::npos) << check.output;
  }
}

// A call on the node now: the check names it, and leaves its lock alone.
TEST_F(DoorSetupCheck, CheckNamesANodeInUse) {
  MakeSession();
  const std::string where = session().string();
  fs::create_directories(session() / "work");
  const std::string lock_path = (session() / "work" / "node2.lock").string();
  const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const testing_support::ProgramRun check = testing_support::RunProgramIn(
      session(), {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", where, "--work", where + "/work",
                  "--node", "2", where},
      {});
  EXPECT_EQ(check.exit_code, 1) << check.output;
  EXPECT_NE(check.output.find("PROBLEM  node lock: node 2 is in use by a call now (" + lock_path + ")"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("ok       caller: JAN de VRIES from Utrecht, 45 minutes left, node 2\n"),
            std::string::npos)
      << check.output;
  close(lock);
  const testing_support::ProgramRun again = testing_support::RunProgramIn(
      session(), {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", where, "--work", where + "/work",
                  "--node", "2", where},
      {});
  EXPECT_EQ(again.exit_code, 0) << again.output;
}

// Run as the BBS runs it, vorn-run says before the door starts that the
// door has no configuration to work with: on standard error when that is
// apart from the caller's line; never to the caller, whose line gets no
// host paths.
TEST_F(DoorSetupCheck, VornRunSaysTheConfigurationIsMissing) {
  MakeSession();
  fs::remove(session() / "SetVorn.CFG");
  const std::string where = session().string();
  const std::string vorn_run = "'" + testing_support::BuiltProgram("vorn-run") + "' --dir '" + where + "' --work '" +
                               where + "/work' --vorn '" + where + "/vorn' --fossil stdio '" + where + "'";
  const std::string said = "vorn-run: the door cannot open its configuration " + where +
                           "/setvorn.cfg for reading and writing (DOS ERROR : File not found); it will end at once "
                           "without asking (run setvorn in " + where + "/)\n";
  const testing_support::ProgramRun apart = Run(Broken::kNothing, "exec " + vorn_run + " 2>vorn-run.err", "");
  EXPECT_EQ(apart.exit_code, 0) << apart.output;
  EXPECT_NE(testing_support::ReadFileBytes(session() / "vorn-run.err").find(said), std::string::npos);
  EXPECT_EQ(apart.output.find(where), std::string::npos) << apart.output;
  const testing_support::ProgramRun joined = Run(Broken::kNothing, "exec " + vorn_run, "");
  EXPECT_EQ(joined.exit_code, 0) << joined.output;
  EXPECT_EQ(joined.output.find("vorn-run: the door cannot open"), std::string::npos) << joined.output;
}

}  // namespace
