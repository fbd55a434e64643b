// vorn-run end to end with the built programs: a whole registration from
// the drop files a BBS leaves, on a handed-over telnet socket and on
// standard I/O; the door's exit code back to the BBS; bad input refused
// before the door runs; two nodes at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "session/exitinfo_record.h"
#include "shared/setup_record.h"
#include "shared/version.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuiltProgram;
using testing_support::ProgramRun;
using testing_support::Join;
using testing_support::ReadFileBytes;
using testing_support::RunProgramIn;
using testing_support::ScopedCwd;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int kRunTimeout_s = 60;
constexpr int kHandedOverFd = 5;

// Enter for the welcome screen, J, the form's fields, J to confirm, Enter.
const std::string kRegistration =
    "\rJ\rDorpsstraat 1\r1234 AB\r25 gulden\rN\r\rN\rJ\r12.34.56.789\rJ\r25\rJ\r\r";

// DOOR.SYS, 52 lines, as a package writes it for a caller on node `node`.
std::string DoorSys(const std::string& name, const std::string& town, const std::string& phone, int node,
                    const std::string& port = "COM1:") {
  return Join({port,      "38400", "8",   std::to_string(node), "38400", "Y",   "Y",     "Y",     "Y",
               name,      town,    phone, "030-7654321",        "X",     "100", "86",    "12/18/26",
               "2700",    "45",    "GR",  "24",                 "N",     "",    "",      "01/01/27",
               "17",      "Z",     "4",   "31",                 "0",     "999", "07/14/71", "/bbs/",
               "/bbs/",   "Karel Dekker", "Jantje", "00:00",    "Y",     "N",   "Y",     "7",
               "0",       "12/18/26", "21:07", "21:05",         "999",   "0",   "812",   "5230",
               "",        "0",     "17"},
              "\r\n");
}

std::string Door32(int handle, const std::string& name, int node) {
  return Join({"2", std::to_string(handle), "38400", "Mystic 1.12 A48", "1", name, "Jantje", "100", "45", "1",
               std::to_string(node)},
              "\n");
}

// Jan de Vries of Utrecht as DORINFO1.DEF gives him, on the port and speed given.
std::string JanDorinfo(const std::string& port, const std::string& baud) {
  return Join({"BBS", "Karel", "Dekker", port, baud, "0", "Jan", "de Vries", "Utrecht", "1", "100", "45"}, "\r\n");
}

// An EXITINFO.BBS record of Jan de Vries, as the BBS leaves it.
std::string JanExitInfo() {
  ExitInfoRecord record;
  record.SetText(exitinfo::kName, exitinfo::kNameCapacity, "Jan de Vries");
  return std::string(record.bytes.begin(), record.bytes.end());
}

class VornRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The door's directory: the door with its configuration beside it (so it
    // is found with or without VORN_DIR), the screens, forms and netmail.
    fs::create_directories(door_dir() / "forms");
    fs::create_directories(door_dir() / "netmail");
    fs::copy_file(BuiltProgram("vorn"), door_dir() / "vorn");
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() / "examples")) {
      if (entry.path().extension() == ".ans") fs::copy_file(entry.path(), door_dir() / entry.path().filename());
    }
    const std::string command = "'" + BuiltProgram("mkdropfiles") + "' setup '" +
                                (door_dir() / "setvorn.cfg").string() + "' --form-dir '" +
                                (door_dir() / "forms").string() + "' --netmail-dir '" +
                                (door_dir() / "netmail").string() + "' --ansi-dir '" + door_dir().string() +
                                "' --zone 2 --net 280 --node 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  fs::path door_dir() const { return root_.path() / "door"; }
  fs::path drop(int node) const { return root_.path() / ("bbs-node" + std::to_string(node)); }
  fs::path work() const { return root_.path() / "work"; }

  void Drop(int node, const std::string& name, const std::string& bytes) {
    fs::create_directories(drop(node));
    WriteFileBytes(drop(node) / name, bytes);
  }

  std::vector<std::string> Command(int node, std::vector<std::string> options = {}) const {
    std::vector<std::string> argv = {BuiltProgram("vorn-run"), "--dir", door_dir().string(), "--work",
                                     work().string(), "--vorn", (door_dir() / "vorn").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(drop(node).string());
    return argv;
  }

  std::vector<fs::path> Forms() const {
    std::vector<fs::path> forms;
    for (const auto& entry : fs::directory_iterator(door_dir() / "forms")) forms.push_back(entry.path());
    std::sort(forms.begin(), forms.end());
    return forms;
  }

  TempDir root_;
};

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  unsetenv("FOSSIL");
  setenv("LOCAL_CONSOLE", "none", 1);
  unsetenv("KV_DEBUG");
  unsetenv("RASEM");
  unsetenv("VORN_DIR");
  testing_support::ExecProgram(argv);
}

// Types the input at once, then collects what comes back on `line` until
// the program ends; the caller stays online till then.
ProgramRun Talk(pid_t child, int to, int from, const std::string& input) {
  ProgramRun run;
  if (write(to, input.data(), input.size()) != static_cast<ssize_t>(input.size())) kill(child, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeout_s);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd entry{from, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// The caller on standard input and output; standard error joins them.
ProgramRun RunOnPipes(const std::vector<std::string>& argv, const std::string& input) {
  int to[2] = {-1, -1};
  int from[2] = {-1, -1};
  if (pipe(to) != 0 || pipe(from) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    dup2(from[1], 2);
    for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
    setsid();
    Exec(argv);
  }
  close(to[0]);
  close(from[1]);
  ProgramRun run = Talk(child, to[1], from[0], input);
  close(to[1]);
  close(from[0]);
  return run;
}

// The caller on a socket the BBS hands over as descriptor kHandedOverFd.
ProgramRun RunOnSocket(const std::vector<std::string>& argv, const std::string& input) {
  int pair[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    dup2(pair[1], kHandedOverFd);
    if (pair[1] != kHandedOverFd) close(pair[1]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setsid();
    Exec(argv);
  }
  close(pair[1]);
  ProgramRun run = Talk(child, pair[0], pair[0], input);
  close(pair[0]);
  return run;
}

std::string TelnetEnter(const std::string& keys) {
  std::string typed;
  for (char c : keys) typed += c == '\r' ? std::string("\r\0", 2) : std::string(1, c);
  return typed;
}

TEST_F(VornRun, ARegistrationFromDoor32SysOnAHandedOverTelnetSocket) {
  // Written side by side, as packages do: DOOR32.SYS for the line, DOOR.SYS
  // for the town and telephone DOOR32.SYS has no room for.
  Drop(1, "door32.sys", Door32(kHandedOverFd, "Jan de Vries", 1));
  Drop(1, "door.sys", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
  ProgramRun run = RunOnSocket(Command(1), TelnetEnter(kRegistration));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\xff\xfb\x01"), std::string::npos);  // the door speaks telnet: WILL ECHO
  EXPECT_NE(run.output.find("Aanmelding met succes weggeschreven"), std::string::npos);
  std::vector<fs::path> forms = Forms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].filename().string(), "Vries__1.DON");
  const std::string form = ReadFileBytes(forms[0]);
  EXPECT_NE(form.find(" Naam               : Jan de Vries\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Woonplaats         : Utrecht\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Telefoon Voice     : 030-1234567\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Adres              : Dorpsstraat 1\r\n"), std::string::npos) << form;
  // The work directory keeps none of the caller's files.
  EXPECT_TRUE(fs::is_empty(work() / "node1"));
}

TEST_F(VornRun, ARegistrationFromDoorSysOnStandardIo) {
  Drop(1, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1));
  const auto before = fs::last_write_time(drop(1) / "DOOR.SYS");
  ProgramRun run = RunOnPipes(Command(1), kRegistration);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<fs::path> forms = Forms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].filename().string(), "Jansen_1.DON");
  const std::string form = ReadFileBytes(forms[0]);
  EXPECT_NE(form.find(" Naam               : Piet Jansen\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Woonplaats         : Amersfoort\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Telefoon Voice     : 033-1234567\r\n"), std::string::npos) << form;
  // Nothing of the BBS's was touched.
  EXPECT_EQ(fs::last_write_time(drop(1) / "DOOR.SYS"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(drop(1)), fs::directory_iterator()), 1);
}

TEST_F(VornRun, TheDoorsExitCodeComesBack) {
  Drop(1, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1));
  // The caller hangs up at once: the door ends with 1, carrier lost.
  ProgramRun run = RunProgramIn(root_.path(), Command(1), {"FOSSIL=", "LOCAL_CONSOLE=none", "KV_DEBUG=", "RASEM="},
                                "", false, kRunTimeout_s);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(Forms().empty());
}

TEST_F(VornRun, ABrokenDropFileStopsBeforeTheDoorAndWritesNothingIntoTheDropDirectory) {
  const fs::path door = root_.path() / "door.sh";
  const fs::path ran = root_.path() / "door-ran";
  WriteFileBytes(door, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
  fs::permissions(door, fs::perms::owner_all);
  std::string broken = DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1);
  broken.replace(broken.find("\r\n45\r\n"), 6, "\r\nveel\r\n");  // the minutes left, line 19
  Drop(1, "DOOR.SYS", broken);
  ProgramRun run = RunProgramIn(root_.path(),
                                {BuiltProgram("vorn-run"), "--work", work().string(), "--vorn", door.string(),
                                 drop(1).string()},
                                {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_NE(run.output.find("DOOR.SYS line 19: the minutes left \"veel\" is not a number"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(std::distance(fs::directory_iterator(drop(1)), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFileBytes(drop(1) / "DOOR.SYS"), broken);
}

TEST_F(VornRun, TwoNodesAtOnceKeepTheirCallersApart) {
  Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
  Drop(2, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 2));
  ProgramRun runs[2];
  std::thread first([&] { runs[0] = RunOnPipes(Command(1), kRegistration); });
  std::thread second([&] { runs[1] = RunOnPipes(Command(2), kRegistration); });
  first.join();
  second.join();
  for (const ProgramRun& run : runs) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  std::vector<fs::path> forms = Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].filename().string(), "Jansen_1.DON");
  EXPECT_EQ(forms[1].filename().string(), "Vries__1.DON");
  const std::string piet = ReadFileBytes(forms[0]);
  const std::string jan = ReadFileBytes(forms[1]);
  EXPECT_NE(piet.find(" Woonplaats         : Amersfoort\r\n"), std::string::npos) << piet;
  EXPECT_NE(jan.find(" Woonplaats         : Utrecht\r\n"), std::string::npos) << jan;
  EXPECT_TRUE(fs::is_directory(work() / "node1"));
  EXPECT_TRUE(fs::is_directory(work() / "node2"));
}

// A QuickBBS-format EXITINFO.BBS (903 bytes): the caller's name, town and
// home telephone at their places in the user record.
std::string QuickBbsExitInfo(const std::string& name, const std::string& town, const std::string& phone) {
  std::string bytes(903, '\0');
  for (const auto& [offset, text] : {std::pair<std::size_t, std::string>{241, name}, {277, town}, {332, phone}}) {
    bytes[offset] = static_cast<char>(text.size());
    bytes.replace(offset + 1, text.size(), text);
  }
  return bytes;
}

TEST_F(VornRun, RegistrationsFromEachPackagesDropFilesOnThreeNodesAtOnce) {
  struct Line {
    int node;
    std::vector<std::pair<std::string, std::string>> files;
    std::string form_name;
    std::vector<std::string> form_lines;
  };
  const std::vector<Line> lines = {
      // Synchronet's RBBS-type drop files: DORINFOn.DEF upper-cased, LF, and its QuickBBS EXITINFO.BBS.
      {1,
       {{"DORINFO1.DEF", Join({"PIXEL BBS", "KAREL", "DEKKER", "COM1", "38400 BAUD,N,8,1", "0", "KEES", "BAKKER",
                               "ZWOLLE", "1", "50", "30"},
                              "\n")},
        {"EXITINFO.BBS", QuickBbsExitInfo("Kees Bakker", "Zwolle", "038-1112223")}},
       "BAKKER_1.DON",
       {" Naam               : KEES BAKKER\r\n", " Woonplaats         : ZWOLLE\r\n",
        " Telefoon Voice     : 038-1112223\r\n"}},
      // WWIV's DOOR.SYS: COM1 without a colon, town and state.
      {2,
       {{"DOOR.SYS", DoorSys("Anna Smit", "Utrecht, UT", "030-5556667", 2, "COM1")}},
       "Smit___1.DON",
       {" Naam               : Anna Smit\r\n", " Woonplaats         : Utrecht, UT\r\n",
        " Telefoon Voice     : 030-5556667\r\n"}},
      // Magicka's three files, lower case, CR LF.
      {3,
       {{"door32.sys", Join({"2", "-1", "38400", "Magicka 0.15", "3", "Bert Mulder", "bert", "20", "60", "1", "3"},
                            "\r\n")},
        {"dorinfo1.def", Join({"Pixel BBS", "Karel", "Dekker", "COM1", "38400 BAUD,N,8,1", "0", "Bert", "Mulder",
                               "Assen", "1", "20", "60", "-1"},
                              "\r\n")},
        {"door.sys", DoorSys("Bert Mulder", "Assen", "0592-123456", 3)}},
       "Mulder_1.DON",
       {" Naam               : Bert Mulder\r\n", " Woonplaats         : Assen\r\n",
        " Telefoon Voice     : 0592-123456\r\n"}},
  };
  for (const Line& line : lines) {
    for (const auto& [name, bytes] : line.files) Drop(line.node, name, bytes);
  }
  std::vector<ProgramRun> runs(lines.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Magicka runs this door on a pty: its socket in DOOR32.SYS is not the door's line.
    std::vector<std::string> options;
    if (lines[i].node == 3) options = {"--fossil", "stdio"};
    threads.emplace_back([&, i, options] { runs[i] = RunOnPipes(Command(lines[i].node, options), kRegistration); });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(lines[i].node));
    EXPECT_FALSE(runs[i].timed_out);
    EXPECT_EQ(runs[i].exit_code, 0) << runs[i].output;
    const fs::path form = door_dir() / "forms" / lines[i].form_name;
    ASSERT_TRUE(fs::exists(form)) << form;
    const std::string text = ReadFileBytes(form);
    for (const std::string& wanted : lines[i].form_lines) {
      EXPECT_NE(text.find(wanted), std::string::npos) << wanted << text;
    }
  }
  EXPECT_EQ(Forms().size(), lines.size());
}

TEST_F(VornRun, TheBbssOwnRecordGoesBackWhenTheDoorChangedIt) {
  const std::string original = JanExitInfo();
  Drop(1, "DORINFO1.DEF", JanDorinfo("COM0", "0 BAUD,N,8,1"));
  Drop(1, "ExitInfo.Bbs", original);
  // A door that changes one byte of the record in its current directory, and one that changes nothing.
  const fs::path changing = root_.path() / "changing.sh";
  WriteFileBytes(changing, "#!/bin/sh\nprintf Z | dd of=EXITINFO.BBS bs=1 seek=2000 conv=notrunc 2>/dev/null\n"
                           "exit 7\n");
  const fs::path idle = root_.path() / "idle.sh";
  WriteFileBytes(idle, "#!/bin/sh\nexit 0\n");
  for (const fs::path& script : {changing, idle}) fs::permissions(script, fs::perms::owner_all);

  const auto run = [&](const fs::path& door) {
    return RunProgramIn(root_.path(),
                        {BuiltProgram("vorn-run"), "--work", work().string(), "--vorn", door.string(),
                         drop(1).string()},
                        {"FOSSIL="}, "", false, kRunTimeout_s);
  };
  const auto before = fs::last_write_time(drop(1) / "ExitInfo.Bbs");
  EXPECT_EQ(run(idle).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(drop(1) / "ExitInfo.Bbs"), before);

  EXPECT_EQ(run(changing).exit_code, 7);
  std::string expected = original;
  expected[2000] = 'Z';
  EXPECT_EQ(ReadFileBytes(drop(1) / "ExitInfo.Bbs"), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(drop(1)), fs::directory_iterator()), 2);
  EXPECT_TRUE(fs::is_empty(work() / "node1"));
}

// DOOR32.SYS names neither the sysop nor the BBS: the options give them to
// the netmail's To, the form and the closing line.
TEST_F(VornRun, Door32SysWithTheSysopAndTheBbsFromTheOptions) {
  Drop(1, "door32.sys", Door32(kHandedOverFd, "Jan de Vries", 1));
  ProgramRun run = RunOnSocket(Command(1, {"--sysop", "Karel Dekker", "--bbs-name", "De Verlichte Pixel"}),
                               TelnetEnter(kRegistration));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("gemeld aan Karel Dekker !"), std::string::npos);
  EXPECT_NE(run.output.find("We keren terug naar DE VERLICHTE PIXEL"), std::string::npos);
  std::vector<fs::path> forms = Forms();
  ASSERT_EQ(forms.size(), 1u);
  const std::string form = ReadFileBytes(forms[0]);
  EXPECT_NE(form.find(" Dit formulier is gemaakt op : DE VERLICHTE PIXEL door "), std::string::npos) << form;
  const std::string netmail = ReadFileBytes(door_dir() / "netmail" / "2.msg");
  ASSERT_GE(netmail.size(), 72u);
  EXPECT_EQ(std::string(netmail.c_str() + 36), "Karel Dekker");  // the header's To, FTS-0001
}

// Without them, vorn-run names what is missing where the sysop looks: on
// standard error and in the door's log.
TEST_F(VornRun, WhatNoDropFileSaysIsNamed) {
  Drop(1, "door32.sys", Door32(kHandedOverFd, "Jan de Vries", 1));
  const fs::path door = root_.path() / "door.sh";
  WriteFileBytes(door, "#!/bin/sh\nexit 0\n");
  fs::permissions(door, fs::perms::owner_all);
  ProgramRun run = RunProgramIn(root_.path(),
                                {BuiltProgram("vorn-run"), "--dir", door_dir().string(), "--work", work().string(),
                                 "--vorn", door.string(), "--fossil", "fd:" + std::to_string(kHandedOverFd + 20),
                                 drop(1).string()},
                                {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const char* wanted : {"names no sysop", "give --sysop NAME", "names no BBS", "give --bbs-name NAME"}) {
    EXPECT_NE(run.output.find(wanted), std::string::npos) << wanted << "\n" << run.output;
  }
  const std::string log = ReadFileBytes(door_dir() / "ERROR01.LOG");
  EXPECT_NE(log.find("   vorn-run, node 1: " + drop(1).string() + ": door32.sys names no sysop"), std::string::npos)
      << log;
}

TEST_F(VornRun, ASecondCallOnABusyNodeIsRefused) {
  Drop(1, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1));
  const fs::path door = root_.path() / "door.sh";
  const fs::path ran = root_.path() / "door-ran";
  WriteFileBytes(door, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
  fs::permissions(door, fs::perms::owner_all);
  fs::create_directories(work());
  // Another call holds node 1.
  const int held = open((work() / "node1.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::vector<std::string> argv = {BuiltProgram("vorn-run"), "--dir", door_dir().string(), "--work",
                                         work().string(), "--vorn", door.string(), drop(1).string()};
  // Run by hand, standard error apart from the caller's line: the reason there.
  ProgramRun by_hand = RunProgramIn(root_.path(), argv, {"FOSSIL=/dev/ttyS7"}, "", false, kRunTimeout_s);
  EXPECT_EQ(by_hand.exit_code, 6);
  EXPECT_NE(by_hand.output.find("node 1 is in use by another call"), std::string::npos) << by_hand.output;
  // Run by a BBS on a pseudo-terminal, standard error is the caller's
  // screen: one Dutch line without the host's paths; the reason in the log.
  ProgramRun on_pty = RunProgramIn(root_.path(), argv, {"FOSSIL=stdio"}, "", true, kRunTimeout_s);
  close(held);
  EXPECT_EQ(on_pty.exit_code, 6);
  EXPECT_NE(on_pty.output.find("De donateursregistratie kan nu niet beginnen; de sysop vindt de reden in "
                               "ERROR01.LOG."),
            std::string::npos)
      << on_pty.output;
  EXPECT_EQ(on_pty.output.find(root_.str()), std::string::npos) << on_pty.output;
  EXPECT_EQ(on_pty.output.find("vorn-run:"), std::string::npos) << on_pty.output;
  EXPECT_FALSE(fs::exists(ran));
  // Both refusals in the door's log, with the time and the node.
  const std::string log = ReadFileBytes(door_dir() / "ERROR01.LOG");
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = log.find("   vorn-run, node 1: node 1 is in use by another call (", at)) !=
                           std::string::npos;
       ++at) {
    ++entries;
    EXPECT_EQ(log.compare(at - 21, 3, " ! "), 0) << log;  // " ! MM-DD-YY  HH:MM:SS"
  }
  EXPECT_EQ(entries, 2u) << log;
}

// A wrong command line gets the usage and 64, a single-dash option included.
TEST(VornRunCommandLine, UnknownOptionsGetTheUsage) {
  for (const char* option : {"-h", "--bogus"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    ProgramRun run = RunProgramIn(dir.path(), {BuiltProgram("vorn-run"), option, dir.str()}, {}, "", false, 10);
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_NE(run.output.find(std::string("unknown option ") + option), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage: vorn-run [OPTION]... DROPDIR"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST_F(VornRun, ANulInTheFormDirectoryEndsTheCallBeforeAnyQuestionAndWritesNothingOutside) {
  // The form directory as a damaged SetVorn.CFG holds it: cut at the NUL it
  // would name a directory outside the door's.
  const fs::path outside = root_.path() / "outside";
  fs::create_directories(outside);
  const std::string form_dir = outside.string() + std::string(1, '\0') + "/forms";
  ASSERT_LE(form_dir.size(), 50u);
  SetupRecord record;
  record.FormDir = form_dir;
  record.NetmailDir = (door_dir() / "netmail").string();
  record.AnsiDir = door_dir().string();
  record.AddrZone = "2";
  record.AddrNet = "280";
  record.AddrNode = "1";
  const auto bytes = record.Encode();
  WriteFileBytes(door_dir() / "setvorn.cfg", std::string(bytes.begin(), bytes.end()));
  Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
  const auto started = std::chrono::steady_clock::now();
  ProgramRun run = RunOnPipes(Command(1), kRegistration);
  ASSERT_FALSE(run.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(run.exit_code, 6) << run.output;
  EXPECT_EQ(run.output.find("DONATEURS"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_empty(door_dir() / "forms"));
  const std::string log = ReadFileBytes(door_dir() / "ERROR01.LOG");
  EXPECT_NE(log.find("the form directory \"" + outside.string() + "\\x00/forms\" holds the control byte \\x00"),
            std::string::npos)
      << log;
}

TEST_F(VornRun, NoTemporaryOfAnEarlierCutOffRunSurvivesTheNextStart) {
  Drop(1, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1));
  // What runs killed at their renames left: vorn-run's copies of a caller's
  // record, the door's form, netmail and log, setvorn's configuration.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string dead_pid = "4194304";  // above any process id the kernel hands out
  const std::vector<fs::path> left = {
      work() / "node1" / ("EXITINFO.BBS.new" + dead_pid), work() / "node1" / "DORINFO1.DEF.new1",
      drop(1) / ("EXITINFO.BBS.new" + dead_pid),          door_dir() / "forms" / "Tarv0000.TMP",
      door_dir() / "netmail" / "Mail0003.TMP",           door_dir() / "Elog0000.TMP",
      door_dir() / "SetV0000.TMP",
  };
  fs::create_directories(work() / "node1");
  fs::permissions(work(), fs::perms::owner_all);
  fs::permissions(work() / "node1", fs::perms::owner_all);
  for (const fs::path& path : left) {
    WriteFileBytes(path, "Jan de Vries");
    fs::last_write_time(path, an_hour_ago);
  }
  // A give-back of a vorn-run that still runs stays.
  const fs::path live = drop(1) / ("EXITINFO.BBS.new" + std::to_string(getpid()));
  WriteFileBytes(live, "in the making");

  ProgramRun run = RunOnPipes(Command(1), kRegistration);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const fs::path& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(Forms().size(), 1u);
}

TEST_F(VornRun, TheCallersFilesAreTheUsersAloneAndTheBbssRecordKeepsItsMode) {
  const std::string original = JanExitInfo();
  Drop(1, "DORINFO1.DEF", JanDorinfo("COM0", "0 BAUD,N,8,1"));
  // A door that notes the modes it finds, then changes the record.
  const fs::path modes = root_.path() / "modes";
  const fs::path door = root_.path() / "door.sh";
  WriteFileBytes(door, "#!/bin/sh\nstat -c '%n %a' DORINFO1.DEF EXITINFO.BBS . .. > '" + modes.string() +
                           "'\nprintf Z | dd of=EXITINFO.BBS bs=1 seek=2000 conv=notrunc 2>/dev/null\n");
  fs::permissions(door, fs::perms::owner_all);
  for (unsigned mask : {022u, 077u}) {
    for (unsigned bbs_mode : {0600u, 0640u}) {
      SCOPED_TRACE("umask " + std::to_string(mask) + ", the BBS's record " + std::to_string(bbs_mode));
      WriteFileBytes(drop(1) / "ExitInfo.Bbs", original);
      fs::permissions(drop(1) / "ExitInfo.Bbs", static_cast<fs::perms>(bbs_mode));
      // A work directory the user made himself, readable by all.
      fs::create_directories(work() / "node1");
      fs::permissions(work(), static_cast<fs::perms>(0755));
      fs::permissions(work() / "node1", static_cast<fs::perms>(0755));
      testing_support::ScopedUmask umask(mask);
      ProgramRun run = RunProgramIn(root_.path(),
                                    {BuiltProgram("vorn-run"), "--work", work().string(), "--vorn", door.string(),
                                     drop(1).string()},
                                    {"FOSSIL="}, "", false, kRunTimeout_s);
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_EQ(ReadFileBytes(modes), "DORINFO1.DEF 600\nEXITINFO.BBS 600\n. 700\n.. 700\n");
      EXPECT_EQ(testing_support::FileModeBits(drop(1) / "ExitInfo.Bbs"), bbs_mode);
      EXPECT_EQ(ReadFileBytes(drop(1) / "ExitInfo.Bbs")[2000], 'Z');
    }
  }
}

// Runs the program with some of its standard descriptors closed; the
// others on pipes (input: the typed keys, then end of file only when the
// program ends; output and error read together). Extra "NAME=value" set.
ProgramRun RunWithClosed(const std::vector<std::string>& argv, const std::vector<int>& closed,
                         const std::vector<std::string>& env, const std::string& input) {
  const testing_support::PipedChild child = testing_support::ForkOnPipes([&] {
    for (int fd : closed) close(fd);
    setsid();
    setenv("LOCAL_CONSOLE", "none", 1);
    for (const char* name : {"FOSSIL", "KV_DEBUG", "RASEM", "VORN_DIR"}) unsetenv(name);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    testing_support::ExecProgram(argv);
  });
  if (child.pid < 0) return {};
  ProgramRun run = Talk(child.pid, child.to_child, child.from_child, input);
  close(child.to_child);
  close(child.from_child);
  return run;
}

TEST_F(VornRun, AClosedStandardDescriptorIsNeverTakenForTheCaller) {
  const std::string dorinfo = JanDorinfo("COM1", "38400 BAUD,N,8,1");
  const fs::path session = root_.path() / "session";
  fs::create_directories(session);
  WriteFileBytes(session / "DORINFO1.DEF", dorinfo);
  WriteFileBytes(session / "EXITINFO.BBS", JanExitInfo());
  Drop(1, "DORINFO1.DEF", dorinfo);
  const std::vector<std::string> door_env = {"FOSSIL=stdio", "VORN_DIR=" + door_dir().string()};
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::vector<int> closed;
    int exit_code;
    bool registered;
  };
  const std::vector<Case> cases = {
      // No input at all: the caller is not there, as on a line without carrier.
      {"the door, input closed", {(door_dir() / "vorn").string()}, {0}, 1, false},
      {"vorn-run, input closed", Command(1, {"--fossil", "stdio"}), {0}, 1, false},
      // The caller's output goes nowhere, but the keys still reach the door.
      {"vorn-run, output and error closed", Command(1, {"--fossil", "stdio"}), {1, 2}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& form : Forms()) fs::remove(form);
    ScopedCwd here(session);
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run = RunWithClosed(c.argv, c.closed, door_env, c.closed == std::vector<int>{0} ? "" : kRegistration);
    ASSERT_FALSE(run.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_EQ(Forms().size(), c.registered ? 1u : 0u);
  }
}

TEST_F(VornRun, AnOldDropFileIsNamedInTheErrorLogAndDecidesNothing) {
  // Jan's fresh DOOR.SYS beside the DOOR32.SYS Piet's call left: on one node
  // with two door entries seconds before, and two hours before.
  struct OldCase {
    std::chrono::seconds age;
    std::string logged;
  };
  const OldCase cases[] = {
      {std::chrono::seconds(18), "DOOR32.SYS was written 18 seconds before DOOR.SYS"},
      // Two and a half hours: well clear of the two-hour step of the age text.
      {std::chrono::minutes(150), "DOOR32.SYS was written 2 hours before DOOR.SYS"},
  };
  for (const OldCase& c : cases) {
    SCOPED_TRACE(c.logged);
    fs::remove_all(drop(1));
    fs::remove(door_dir() / "ERROR01.LOG");
    for (const fs::path& form : Forms()) fs::remove(form);
    for (const auto& entry : fs::directory_iterator(door_dir() / "netmail")) fs::remove(entry.path());
    Drop(1, "DOOR32.SYS", Door32(kHandedOverFd, "Piet Jansen", 1));
    Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
    const auto written = fs::last_write_time(drop(1) / "DOOR.SYS");
    fs::last_write_time(drop(1) / "DOOR32.SYS", written - c.age);
    ProgramRun run = RunOnPipes(Command(1), kRegistration);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::vector<fs::path> forms = Forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].filename().string(), "Vries__1.DON");
    const std::string form = ReadFileBytes(forms[0]);
    EXPECT_NE(form.find(" Naam               : Jan de Vries\r\n"), std::string::npos) << form;
    EXPECT_EQ(form.find("Piet"), std::string::npos) << form;
    // The netmail goes to the sysop the second call's file names.
    std::string netmail;
    for (const auto& entry : fs::directory_iterator(door_dir() / "netmail")) netmail += ReadFileBytes(entry.path());
    EXPECT_NE(netmail.find("Karel Dekker"), std::string::npos) << netmail;
    EXPECT_EQ(netmail.find("Piet"), std::string::npos) << netmail;
    const std::string log = ReadFileBytes(door_dir() / "ERROR01.LOG");
    EXPECT_NE(log.find(c.logged + "; it is left from an earlier call and not used"), std::string::npos) << log;
  }
}

TEST_F(VornRun, ALoneDropFileFromDaysAgoStartsNoDoor) {
  Drop(1, "DOOR32.SYS", Door32(kHandedOverFd, "Piet Jansen", 1));
  fs::last_write_time(drop(1) / "DOOR32.SYS", fs::file_time_type::clock::now() - std::chrono::hours(72));
  const std::string said = "DOOR32.SYS: the newest drop file that names a caller was written 3 days before "
                           "vorn-run started, so it is not this call's";
  // Standard error apart from the caller: the reason there; the caller on
  // standard I/O: the one Dutch line, no host path.
  ProgramRun run = RunProgramIn(root_.path(), Command(1), {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(run.exit_code, 4) << run.output;
  EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
  run = RunOnPipes(Command(1, {"--fossil", "stdio"}), kRegistration);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 4) << run.output;
  EXPECT_NE(run.output.find("De donateursregistratie kan nu niet beginnen"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(drop(1).string()), std::string::npos) << run.output;
  EXPECT_TRUE(Forms().empty());
  EXPECT_FALSE(fs::exists(work() / "node1"));
  const std::string log = ReadFileBytes(door_dir() / "ERROR01.LOG");
  EXPECT_NE(log.find(said), std::string::npos) << log;

  // --check says the same; --any-age takes it, for a sysop trying samples.
  std::vector<std::string> check = Command(1, {"--check"});
  ProgramRun checked = RunProgramIn(root_.path(), check, {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(checked.exit_code, 1) << checked.output;
  EXPECT_NE(checked.output.find("PROBLEM  drop files: " + drop(1).string() + ": " + said), std::string::npos)
      << checked.output;
  EXPECT_EQ(checked.output.find("ok       caller:"), std::string::npos) << checked.output;
  check = Command(1, {"--check", "--any-age"});
  checked = RunProgramIn(root_.path(), check, {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_NE(checked.output.find("ok       caller: Piet Jansen"), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("DOOR32.SYS was written 3 days before vorn-run started; taken as this call's"),
            std::string::npos)
      << checked.output;
}

// True once nobody holds the node's lock, within `timeout_s`.
bool NodeFreeWithin(const fs::path& lock_path, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
      close(fd);
      if (free) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ExistsWithin(const fs::path& path, int timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST_F(VornRun, ADoorThatOutlivesItsVornRunStillHoldsTheNode) {
  Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
  // A door that stays at its prompt even through a hang-up, until told to stop.
  const fs::path started = root_.path() / "started";
  const fs::path stop = root_.path() / "stop";
  const fs::path door = root_.path() / "door.sh";
  WriteFileBytes(door, "#!/bin/sh\ntrap '' HUP\ntouch '" + started.string() + "'\nwhile [ ! -e '" + stop.string() +
                           "' ]; do sleep 0.05; done\n");
  fs::permissions(door, fs::perms::owner_all);
  const std::vector<std::string> argv = {BuiltProgram("vorn-run"), "--work", work().string(), "--vorn",
                                         door.string(), drop(1).string()};
  const pid_t first = fork();
  if (first == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(devnull, fd);
    Exec(argv);
  }
  ASSERT_TRUE(ExistsWithin(started, kRunTimeout_s));
  // vorn-run dies of a signal it cannot handle; its door runs on.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);

  ProgramRun second = RunProgramIn(root_.path(), argv, {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(second.exit_code, 6);
  // Standard error is the caller's line here: the reason is in the log of
  // the door's directory (the door program's own, without --dir).
  EXPECT_NE(second.output.find("De donateursregistratie kan nu niet beginnen"), std::string::npos) << second.output;
  EXPECT_NE(ReadFileBytes(root_.path() / "ERROR01.LOG").find("node 1 is in use by another call"), std::string::npos);
  // The first caller's files are still there for the door.
  EXPECT_TRUE(fs::exists(work() / "node1" / "DORINFO1.DEF"));
  EXPECT_TRUE(fs::exists(work() / "node1" / "EXITINFO.BBS"));

  WriteFileBytes(stop, "");
  ASSERT_TRUE(NodeFreeWithin(work() / "node1.lock", kRunTimeout_s));
  fs::remove(stop);
  fs::remove(started);
  WriteFileBytes(stop, "");
  ProgramRun third = RunProgramIn(root_.path(), argv, {"FOSSIL="}, "", false, kRunTimeout_s);
  EXPECT_EQ(third.exit_code, 0) << third.output;
  EXPECT_TRUE(fs::exists(started));
}

TEST_F(VornRun, ADoorWhoseVornRunDiedEndsAsOnAHangUpAndTheNextCallerGetsHisOwnForm) {
  for (int killer : {SIGKILL, SIGUSR1}) {
    SCOPED_TRACE("vorn-run killed by signal " + std::to_string(killer));
    Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
    int to[2] = {-1, -1};
    int from[2] = {-1, -1};
    ASSERT_EQ(pipe(to), 0);
    ASSERT_EQ(pipe(from), 0);
    const pid_t first = fork();
    if (first == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      dup2(from[1], 2);
      for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
      setsid();
      Exec(Command(1));
    }
    close(to[0]);
    close(from[1]);
    // Jan is at the form: the welcome screen passed, J typed, part of the address.
    const std::string partial = "\rJ\rDorpsstraat 1\r";
    ASSERT_EQ(write(to[1], partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeout_s);
    // The address was taken: the cursor goes to the postcode's field.
    const std::string at_postcode = "\x1b[9;32H";
    while (seen.find(at_postcode) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{from[0], POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(from[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(seen.find(at_postcode), std::string::npos) << seen;
    kill(first, killer);
    waitpid(first, nullptr, 0);
    // The door notices at once: its output ends without a form.
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{from[0], POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[4096];
      if (read(from[0], buffer, sizeof buffer) <= 0) {
        ended = true;
        break;
      }
    }
    close(to[1]);
    close(from[0]);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(NodeFreeWithin(work() / "node1.lock", kRunTimeout_s));
    EXPECT_TRUE(Forms().empty());

    // The next call on the node is Piet's, with nothing of Jan's in it.
    fs::remove_all(drop(1));
    Drop(1, "DOOR.SYS", DoorSys("Piet Jansen", "Amersfoort", "033-1234567", 1));
    ProgramRun next = RunOnPipes(Command(1), kRegistration);
    ASSERT_FALSE(next.timed_out);
    EXPECT_EQ(next.exit_code, 0) << next.output;
    std::vector<fs::path> forms = Forms();
    ASSERT_EQ(forms.size(), 1u);
    const std::string form = ReadFileBytes(forms[0]);
    EXPECT_NE(form.find(" Naam               : Piet Jansen\r\n"), std::string::npos) << form;
    EXPECT_EQ(form.find("Vries"), std::string::npos) << form;
    for (const fs::path& netmail : fs::directory_iterator(door_dir() / "netmail")) {
      EXPECT_EQ(ReadFileBytes(netmail).find("Vries"), std::string::npos);
      fs::remove(netmail);
    }
    for (const fs::path& path : forms) fs::remove(path);
  }
}

// However vorn-run finds the door directory (--dir, VORN_DIR, or the door
// program beside it), a node's work directory and lock lie in it: two door
// entries of one node, written either way, never run two calls at once.
TEST_F(VornRun, OneNodeHasOneWorkDirectoryHoweverTheDoorDirectoryIsFound) {
  fs::copy_file(BuiltProgram("vorn-run"), door_dir() / "vorn-run");
  Drop(1, "DOOR.SYS", DoorSys("Jan de Vries", "Utrecht", "030-1234567", 1));
  const std::string vorn_run = (door_dir() / "vorn-run").string();
  const std::string expected = "work directory: " + (door_dir() / "work" / "node1").string();
  struct Found {
    const char* what;
    std::vector<std::string> options;
    std::string vorn_dir;
  };
  const Found ways[] = {
      {"the door program beside vorn-run", {}, ""},
      {"--dir", {"--dir", door_dir().string()}, ""},
      {"VORN_DIR", {}, door_dir().string()},
  };
  for (const Found& way : ways) {
    SCOPED_TRACE(way.what);
    std::vector<std::string> argv = {vorn_run, "--check"};
    argv.insert(argv.end(), way.options.begin(), way.options.end());
    argv.push_back(drop(1).string());
    const ProgramRun check =
        RunProgramIn(root_.path(), argv, {"FOSSIL=", "VORN_DIR=" + way.vorn_dir}, "", false, kRunTimeout_s);
    EXPECT_NE(check.output.find(expected), std::string::npos) << check.output;

    // A call on the node through the other kind of entry holds its lock.
    fs::create_directories(door_dir() / "work");
    const int lock = open((door_dir() / "work" / "node1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    argv = {vorn_run};
    argv.insert(argv.end(), way.options.begin(), way.options.end());
    argv.push_back(drop(1).string());
    const ProgramRun run =
        RunProgramIn(root_.path(), argv, {"FOSSIL=", "VORN_DIR=" + way.vorn_dir}, "", false, kRunTimeout_s);
    close(lock);
    EXPECT_EQ(run.exit_code, 6) << run.output;
    EXPECT_NE(ReadFileBytes(door_dir() / "ERROR01.LOG").find("node 1 is in use by another call"), std::string::npos);
    fs::remove(door_dir() / "ERROR01.LOG");
  }
  EXPECT_TRUE(Forms().empty());
}

TEST(ProgramHelp, HelpAndVersionAnswerAtOnceAndTouchNothing) {
  struct Row {
    const char* program;
    const char* argument;
    std::string says;
  };
  const std::string release(kVornRelease);
  for (const Row& row : {Row{"vorn-run", "--help", "usage: vorn-run [OPTION]... DROPDIR"},
                         Row{"vorn-run", "--version", "vorn-run " + release + "\n"},
                         Row{"mkdropfiles", "--help", "usage: mkdropfiles exitinfo FILE"},
                         Row{"mkdropfiles", "--version", "mkdropfiles " + release + "\n"}}) {
    SCOPED_TRACE(std::string(row.program) + " " + row.argument);
    TempDir dir;
    ProgramRun run = RunProgramIn(dir.path(), {BuiltProgram(row.program), row.argument}, {}, "", false, 10);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A call with only a BBSDEV.DRP, found through BBSDEV_DRP outside the drop
// directory: the alias is the caller, the board and the sysop reach the
// form and the netmail, and the line speaks UTF-8 as line 12 says.
TEST_F(VornRun, ARegistrationFromABbsDevDrpAlone) {
  fs::create_directories(drop(1));
  fs::create_directories(root_.path() / "bbs" / "node1");
  const fs::path bbsdev = root_.path() / "bbs" / "node1" / "BBSDEV.DRP";
  WriteFileBytes(bbsdev, Join({"1.0", "stdio", "", "Jan de Vries", "42", "80", "24", "Y", "N", "", "", "UTF-8",
                               "nl-NL", "Test BBS 1.0", "De Verlichte Pixel", "Karel Dekker", "30", "1", "N"},
                              "\r\n"));
  std::vector<std::string> argv = Command(1);
  argv.insert(argv.begin(), {"/usr/bin/env", "BBSDEV_DRP=" + bbsdev.string(), "FOSSIL="});
  ProgramRun run = RunOnPipes(argv, kRegistration);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<fs::path> forms = Forms();
  ASSERT_EQ(forms.size(), 1u) << run.output;
  const std::string form = ReadFileBytes(forms[0]);
  EXPECT_NE(form.find(" Naam               : Jan de Vries\r\n"), std::string::npos) << form;
  EXPECT_NE(form.find(" Dit formulier is gemaakt op : DE VERLICHTE PIXEL door "), std::string::npos) << form;
  const std::string netmail = ReadFileBytes(door_dir() / "netmail" / "2.msg");
  ASSERT_GE(netmail.size(), 72u);
  EXPECT_EQ(std::string(netmail.c_str() + 36), "Karel Dekker");
  // The screens' code page 437 graphics reach the caller as UTF-8.
  EXPECT_NE(run.output.find("\xE2\x95"), std::string::npos);
  EXPECT_EQ(run.output.find("names no"), std::string::npos) << run.output;
}

// A BBSDEV.DRP the BBS names but that is not there, or breaks a rule: the
// call is refused with 4, naming the file and the line.
TEST_F(VornRun, ABbsDevDrpThatCannotBeTakenIsRefusedByNameAndLine) {
  fs::create_directories(drop(1));
  const fs::path bbsdev = root_.path() / "BBSDEV.DRP";
  const std::string good = Join({"1.0", "stdio", "", "Jan de Vries", "42", "80", "24", "Y", "N", "", "", "IBM437",
                                 "nl-NL", "Test BBS 1.0", "De Verlichte Pixel", "Karel Dekker", "30", "1", "N"},
                                "\r\n");
  const std::pair<std::string, std::string> cases[] = {
      {"", "BBSDEV_DRP: names " + bbsdev.string() + ", which is no file that can be read"},
      {std::string(good).replace(good.find("\r\nY\r\n"), 5, "\r\ny\r\n"),
       bbsdev.string() + " line 8: ANSI \"y\" is not Y or N"},
  };
  for (const auto& [bytes, said] : cases) {
    SCOPED_TRACE(said);
    fs::remove(bbsdev);
    if (!bytes.empty()) WriteFileBytes(bbsdev, bytes);
    std::vector<std::string> argv = Command(1);
    argv.insert(argv.begin(), {"/usr/bin/env", "BBSDEV_DRP=" + bbsdev.string()});
    ProgramRun run = RunProgramIn(root_.path(), argv, {"FOSSIL="}, "", false, kRunTimeout_s);
    EXPECT_EQ(run.exit_code, 4) << run.output;
    EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
    EXPECT_NE(ReadFileBytes(door_dir() / "ERROR01.LOG").find(said), std::string::npos);
    EXPECT_TRUE(Forms().empty());
  }
}

}  // namespace
