// vorn-run: the one command a sysop puts in the BBS's door entry. Reads the
// drop files the BBS left, writes the door's own two into the node's work
// directory, runs vorn there and hands its exit code back to the BBS.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <langinfo.h>
#include <optional>
#include <string>
#include <vector>

#include "door/setup_reader.h"
#include "door/trapexit.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/process.h"
#include "platform/dos/text_helpers.h"
#include "runtime/start_up.h"
#include "shared/door_dir.h"
#include "shared/info_options.h"
#include "shared/setup_record.h"
#include "shared/version.h"
#include "tools/doorlaunch/door_launch.h"
#include "tools/dropconv/drop_convert.h"
#include "tools/dropconv/exitinfo_fields.h"
#include "tools/doorlaunch/setup_check.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDorinfoName = "DORINFO1.DEF";
constexpr const char* kExitInfoName = "EXITINFO.BBS";
// The caller's files are the user's alone.
constexpr unsigned kCallerFileMode = 0600;

volatile sig_atomic_t door_pid = 0;
// The SIGTERM or SIGHUP that came before the door ran (0: none).
volatile sig_atomic_t early_signal = 0;

void ForwardSignal(int signal_number) {
  if (door_pid > 0) {
    kill(static_cast<pid_t>(door_pid), signal_number);
  } else if (early_signal == 0) {
    early_signal = signal_number;
  }
}

// From the first instant, vorn-run's SIGTERM and SIGHUP are the door's: one
// that comes before the door runs ends the call with the reason's code.
void TakeEndingSignals() {
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  sigset_t taken;
  sigemptyset(&taken);
  for (int number : {SIGTERM, SIGHUP}) {
    sigaction(number, &forward, nullptr);
    sigaddset(&taken, number);
  }
  sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

// The exit code of a call ended by SIGTERM or SIGHUP, as the door gives it.
int SignalExitCode(int signal_number) { return signal_number == SIGHUP ? kExitCarrierLost : kExitBreak; }

// A signal's name and what usually sends it, for the sysop.
std::string SignalText(int signal_number) {
  struct Named {
    int number;
    const char* text;
  };
  static constexpr Named kNamed[] = {
      {SIGSEGV, "SIGSEGV, a crash"},
      {SIGABRT, "SIGABRT, a crash"},
      {SIGBUS, "SIGBUS, a crash"},
      {SIGFPE, "SIGFPE, a crash"},
      {SIGILL, "SIGILL, a crash"},
      {SIGKILL, "SIGKILL: killed, by the system's out-of-memory killer or by hand"},
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
      {SIGINT, "SIGINT"},
      {SIGQUIT, "SIGQUIT"},
      {SIGPIPE, "SIGPIPE"},
      {SIGXCPU, "SIGXCPU, its processor time limit"},
      {SIGXFSZ, "SIGXFSZ, its file size limit"},
  };
  for (const Named& named : kNamed) {
    if (named.number == signal_number) return std::to_string(signal_number) + " (" + named.text + ")";
  }
  return std::to_string(signal_number);
}

// The one line a caller gets when vorn-run refuses the call: the reason, with
// the host's paths in it, is the sysop's.
constexpr const char* kCallerRefusalText =
    "De donateursregistratie kan nu niet beginnen; de sysop vindt de reden in ERROR01.LOG.";

// The call log: one line per call in the door directory, so that after a
// day of calls the sysop sees who registered, who declined and which calls
// failed and why. No BBS package keeps one for its doors.
constexpr const char* kCallLogName = "CALLS.LOG";
// Caller data: the user and the group only, as the forms.
constexpr unsigned kCallLogMode = 0660;

struct CallRecord {
  bool begun = false;  // a call, not --help, --check or a wrong command line
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::time_t started_at = std::time(nullptr);
  std::string drop_files = "-";
  std::string caller = "-";
  std::string outcome;  // in words

  void Outcome(const std::string& text) {
    if (outcome.empty()) outcome = text;
  }
};
CallRecord call_record;

// Whether the sysop's terminal takes UTF-8, as the locale says: what
// vorn-run quotes of a drop file is shown in its characters.
bool SysopTerminalIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The BBSDEV.DRP the BBS names for this call, if any.
std::string BbsDevDrpPath() {
  const char* path = std::getenv("BBSDEV_DRP");
  return path ? path : "";
}

// Where vorn-run's refusals and notes go. Each is an entry in ERROR01.LOG in
// the door directory, with the time and the node, and goes to standard
// error, unless standard error is the caller's own line (a BBS that runs its
// doors on a pseudo-terminal): a caller on a known line gets the one Dutch
// line instead.
struct Report {
  std::string door_dir;  // ending in a separator; empty until known
  std::optional<long> node;
  std::string caller;    // the caller's name once the drop files are read
  int caller_fd = -1;    // the caller's line when it is known, else -1

  bool StandardErrorIsCallerLine() const {
    struct stat error_status {};
    struct stat line_status {};
    return caller_fd >= 0 && fstat(STDERR_FILENO, &error_status) == 0 && fstat(caller_fd, &line_status) == 0 &&
           error_status.st_dev == line_status.st_dev && error_status.st_ino == line_status.st_ino;
  }

  // The entry in ERROR01.LOG; false when there is no log to write.
  bool Log(const std::string& text) const {
    if (door_dir.empty()) return false;
    const std::string who = node ? "vorn-run, node " + std::to_string(*node) + ": " : "vorn-run: ";
    return LogNoticeInDoorDir(door_dir, who + text);
  }

  // Standard error only, unless that is the caller's line.
  void Tell(const std::string& text) const {
    if (!StandardErrorIsCallerLine()) std::cerr << "vorn-run: " << text << "\n";
  }

  void Note(const std::string& text) const {
    const bool logged = Log(text);
    if (!logged || !StandardErrorIsCallerLine()) std::cerr << "vorn-run: " << text << "\n";
  }

  int Refuse(const std::string& text, int exit_code) const {
    call_record.Outcome("refused: " + text);
    Note(text);
    if (caller_fd >= 0) {
      const std::string line = std::string(kCallerRefusalText) + "\r\n";
      if (write(caller_fd, line.data(), line.size()) < 0) {
        // The caller is gone already; the log holds the reason.
      }
    }
    return exit_code;
  }
};
Report report;

int Fail(const std::string& text, int exit_code) { return report.Refuse(text, exit_code); }

// The caller's line in a FOSSIL setting: standard output for stdio, the
// descriptor of fd:N, or -1 (a serial device, or none).
int CallerLine(const std::optional<std::string>& fossil) {
  if (!fossil) return -1;
  if (fossil->rfind("stdio", 0) == 0) return STDOUT_FILENO;
  if (fossil->rfind("fd:", 0) == 0) {
    std::optional<long> fd = exitinfo_fields::ParseNumber(fossil->substr(3, fossil->find(',') - 3));
    if (fd && *fd >= 0 && *fd < 1 << 20) return static_cast<int>(*fd);
  }
  return -1;
}

// A directory only this user may enter; an existing one must be ours, and
// is made private when others could read it.
std::string MakePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return "it is not a directory";
  if (status.st_uid != geteuid()) return "it belongs to another user";
  if ((status.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return std::string("other users can enter it (mode ") + mode + ") and it cannot be made private: " +
           std::strerror(errno);
  }
  return {};
}

// Files in a directory whose names match, in any case.
std::vector<fs::path> NamedInAnyCase(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string entry_name = entry.path().filename().string();
    if (strcasecmp(entry_name.c_str(), name.c_str()) == 0) found.push_back(entry.path());
  }
  return found;
}

// The door's two files in the work directory, and any temporary of them a
// killed vorn-run left (the caller's record among them): under the node
// lock nobody else writes there.
void RemoveDropFiles(const fs::path& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string entry_name = entry.path().filename().string();
    for (const char* name : {kDorinfoName, kExitInfoName}) {
      if (strcasecmp(entry_name.c_str(), name) == 0 || WholeFileTemporaryPid(entry_name, name)) {
        fs::remove(entry.path(), error);
      }
    }
  }
}

// Temporaries of the BBS's record that a killed vorn-run left in the drop
// directory: those whose writer is no longer running.
void RemoveStaleGiveBacks(const fs::path& drop_dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(drop_dir, error)) {
    const std::optional<long> pid = WholeFileTemporaryPid(entry.path().filename().string(), kExitInfoName);
    if (pid && *pid > 0 && kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), error);
  }
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The door program: as given, else vorn beside this program, else on PATH.
std::string DoorProgram(const doorlaunch::Options& options) {
  if (options.door_program) return *options.door_program;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = self.parent_path() / "vorn";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "vorn";
}

// The door program's real path: as found on PATH when it is a bare name.
std::optional<fs::path> ResolveDoorProgram(const std::string& program) {
  std::error_code error;
  if (program.find('/') != std::string::npos) {
    fs::path found = fs::canonical(program, error);
    if (error) return std::nullopt;
    return found;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) {
      fs::path found = fs::canonical(candidate, error);
      if (!error) return found;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The door's directory as the door will find it: --dir (handed over as
// VORN_DIR), else as the door itself decides from VORN_DIR and its program.
std::optional<std::string> DoorDirectory(const doorlaunch::Options& options) {
  if (options.door_dir && !options.door_dir->empty()) {
    std::string dir = *options.door_dir;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  std::optional<fs::path> program = ResolveDoorProgram(DoorProgram(options));
  if (!program && DoorDirFromEnvironment().empty()) return std::nullopt;
  if (program) SetProgramPath(program->string());
  return DoorDir();
}

int RunCheck(const doorlaunch::Options& options, std::int64_t started_s) {
  setupcheck::Where where;
  const std::optional<fs::path> program = ResolveDoorProgram(DoorProgram(options));
  const setupcheck::Finding program_found =
      program && access(program->c_str(), X_OK) == 0
          ? setupcheck::Finding{true, "door program", program->string()}
          : setupcheck::Finding{false, "door program",
                                DoorProgram(options) + " cannot be run; give --vorn the door program"};
  std::cout << setupcheck::FindingLine(program_found) << "\n";
  std::optional<std::string> door_dir = DoorDirectory(options);
  if (!door_dir) return 1;
  where.door_dir = *door_dir;
  where.work_root = doorlaunch::WorkRoot(options, door_dir).value_or(*door_dir + "work");
  where.inherited_fossil = std::getenv("FOSSIL");
  where.bbsdev_drp = std::getenv("BBSDEV_DRP");
  where.utf8 = SysopTerminalIsUtf8();
  where.now_s = started_s;
  bool all_hold = program_found.ok;
  for (const setupcheck::Finding& finding : setupcheck::CheckSetUp(options, where)) {
    std::cout << setupcheck::FindingLine(finding) << "\n";
    all_hold = all_hold && finding.ok;
  }
  return all_hold ? 0 : 1;
}

// A door without its configuration ends at once, asking nothing: say so
// where the sysop running the BBS by hand sees it.
void WarnOfMissingConfiguration(const doorlaunch::Options& options) {
  const std::optional<std::string> door_dir = DoorDirectory(options);
  if (!door_dir) return;
  const std::string path = *door_dir + kSetupFileNameDoor;
  const SetupFileState state = InspectSetupFile(path);
  // The door logs it itself; standard error only when it is not the caller's.
  if (state.open_code == 0) {
    const std::string problem = SetupFileProblem(path, state);
    if (!problem.empty()) {
      report.Tell(problem + (SetupFileRefused(state) ? "; the door will end at once without asking" : ""));
    }
    return;
  }
  report.Tell("the door cannot open its configuration " + DosToAbsoluteHostPath(path) + " for reading and writing (" +
              DosErrorText(state.open_code) + "); it will end at once without asking (run setvorn in " + *door_dir +
              ")");
}

[[noreturn]] void ExecDoor(const std::string& program, const std::vector<std::string>& args,
                           const std::string& work_dir, const doorlaunch::FossilChoice& fossil,
                           const doorlaunch::Options& options, int node_lock, int outcome_fd, pid_t launcher) {
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  // The door holds the node as long as it runs, whatever becomes of
  // vorn-run; and a door whose vorn-run is gone has lost its BBS, which
  // has taken the line back: it ends as on a hang-up.
  const int lock_flags = fcntl(node_lock, F_GETFD);
  if (lock_flags < 0 || fcntl(node_lock, F_SETFD, lock_flags & ~FD_CLOEXEC) != 0 ||
      prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) {
    std::cerr << "vorn-run: cannot hand the node over to the door: " << std::strerror(errno) << "\n";
    _exit(doorlaunch::kExitNoDoor);
  }
  if (getppid() != launcher) _exit(kExitCarrierLost);
  if (chdir(work_dir.c_str()) != 0) {
    _exit(Fail("cannot enter " + work_dir + ": " + std::strerror(errno), doorlaunch::kExitDirectory));
  }
  if (fossil.value) {
    setenv("FOSSIL", fossil.value->c_str(), 1);
  } else {
    unsetenv("FOSSIL");
  }
  if (options.door_dir) setenv("VORN_DIR", options.door_dir->c_str(), 1);
  // The door's account of the call, on a descriptor of its own.
  const int outcome = outcome_fd >= 0 ? dup(outcome_fd) : -1;
  if (outcome >= 0) {
    setenv(kOutcomeFdVariable, std::to_string(outcome).c_str(), 1);
  } else {
    unsetenv(kOutcomeFdVariable);
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (program.find('/') != std::string::npos) {
    execv(program.c_str(), argv.data());
  } else {
    execvp(program.c_str(), argv.data());
  }
  _exit(Fail("cannot start the door " + program + " for " + report.caller + ": " + std::strerror(errno) +
                 "; give --vorn the door program",
             doorlaunch::kExitNoDoor));
}

// What the door wrote on its outcome descriptor, the read end closed after.
std::string ReadOutcome(int fd) {
  if (fd < 0) return "";
  std::string text;
  char buffer[512];
  fcntl(fd, F_SETFL, O_NONBLOCK);
  ssize_t n = 0;
  while (text.size() < 4096 && (n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Runs the door to its end; its exit code, or 128 and the signal that ended it.
int RunDoor(const std::string& program, const std::vector<std::string>& args, const std::string& work_dir,
            const doorlaunch::FossilChoice& fossil, const doorlaunch::Options& options, int node_lock) {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  const pid_t launcher = getpid();
  // Held back over the fork: the child takes them as the door will, the
  // parent forwards them once it knows the door.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  if (early_signal != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    const int number = early_signal;
    call_record.Outcome("ended by signal " + SignalText(number) + " before the door started");
    report.Note("the call on node " + std::to_string(report.node.value_or(1)) + " (" + report.caller +
                ") ended by signal " + SignalText(number) + " before the door started");
    return SignalExitCode(number);
  }
  int outcome_pipe[2] = {-1, -1};
  if (pipe2(outcome_pipe, O_CLOEXEC) != 0) outcome_pipe[0] = outcome_pipe[1] = -1;
  const pid_t child = fork();
  if (child < 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    for (int fd : outcome_pipe) {
      if (fd >= 0) close(fd);
    }
    return Fail(std::string("cannot start the door: ") + std::strerror(errno), doorlaunch::kExitNoDoor);
  }
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ExecDoor(program, args, work_dir, fossil, options, node_lock, outcome_pipe[1], launcher);
  }
  door_pid = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (outcome_pipe[1] >= 0) close(outcome_pipe[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Fail(std::string("lost the door: ") + std::strerror(errno), doorlaunch::kExitNoDoor);
  }
  door_pid = 0;
  const std::string account = ReadOutcome(outcome_pipe[0]);
  if (WIFEXITED(status)) {
    const int exit_code = WEXITSTATUS(status);
    if (!account.empty()) {
      call_record.Outcome(account);
    } else if (exit_code == doorlaunch::kExitNoDoor) {
      call_record.Outcome("the door could not be started (see ERROR01.LOG)");
    } else {
      call_record.Outcome("the door ended with " + std::to_string(exit_code) + " without an account of the call");
    }
    return exit_code;
  }
  if (!WIFSIGNALED(status)) return doorlaunch::kExitNoDoor;
  // The door cannot log its own death: vorn-run does. A SIGTERM or SIGHUP
  // that found the door before it could take it ends the call as the door
  // would have ended it.
  const int number = WTERMSIG(status);
  const bool ending_signal = number == SIGTERM || number == SIGHUP;
  const int exit_code = ending_signal ? SignalExitCode(number) : 128 + number;
  call_record.Outcome("the door was killed by signal " + SignalText(number));
  report.Note("the door on node " + std::to_string(report.node.value_or(1)) + " (" + report.caller +
              ") ended by signal " + SignalText(number) + (ending_signal ? " while it was starting" : "") +
              "; the call ends with " + std::to_string(exit_code) +
              (ending_signal ? "" : " and the caller's answers, if any, are lost"));
  return exit_code;
}

// --help, --version and a command line that cannot be read are answered at
// once: the exit code; nothing when there is a call to run or a check.
std::optional<int> AnswerCommandLine(const doorlaunch::ParsedOptions& parsed) {
  if (parsed.options.help) {
    std::cout << doorlaunch::UsageText();
    return 0;
  }
  if (parsed.options.version) {
    std::cout << "vorn-run " << kVornRelease << "\n";
    return 0;
  }
  if (!parsed.problem.empty()) {
    return RefuseCommandLine("vorn-run", parsed.problem, "vorn-run [OPTION]... DROPDIR [DOOR-ARGUMENT]...");
  }
  return std::nullopt;
}

// The BBS reads its record back: the door's changes go to the file the BBS
// left, with the mode the BBS gave it.
void GiveRecordBack(const dropconv::Conversion& conversion, const std::string& drop_dir, const std::string& work_dir,
                    const std::string& given_bytes) {
  if (!conversion.kept) return;
  const std::vector<fs::path> written = NamedInAnyCase(work_dir, kExitInfoName);
  if (written.empty()) return;
  const std::string after = ReadWhole(written.front());
  if (after.size() != ExitInfoRecord::kSize || after == given_bytes) return;
  const std::string target = (fs::path(drop_dir) / *conversion.kept).string();
  struct stat original {};
  std::optional<unsigned> mode;
  if (stat(target.c_str(), &original) == 0) mode = original.st_mode & 07777;
  if (std::string problem = WriteFileWhole(target, after, mode.value_or(kCallerFileMode)); !problem.empty()) {
    report.Note("cannot give " + target + " back: " + problem);
  }
}

// Every directory and the door program as absolute paths from vorn-run's
// own working directory, before anything else: the door runs in the work
// directory, where a relative path would lead somewhere else. VORN_DIR
// too, which the door inherits.
void MakePathsWhole(doorlaunch::Options& options) {
  for (std::optional<std::string>* path : {&options.door_dir, &options.work_dir}) {
    if (*path && !(*path)->empty()) **path = ProcessAbsolutePath(**path);
  }
  if (options.door_program && options.door_program->find('/') != std::string::npos) {
    options.door_program = ProcessAbsolutePath(*options.door_program);
  }
  if (!options.drop_dir.empty()) options.drop_dir = ProcessAbsolutePath(options.drop_dir);
  if (std::optional<std::string> dir = ProcessEnvironmentValue(kDoorDirVariable); dir && !dir->empty()) {
    ProcessSetEnvironmentValue(kDoorDirVariable, ProcessAbsolutePath(*dir));
  }
}

// vorn-run counts as installed when its program is in a directory named bin.
bool RunsInstalled() {
  const fs::path self = ProcessExecutablePath("");
  return self.has_parent_path() && self.parent_path().filename() == "bin";
}

// The settings file: --config, else the installed one (when there is one);
// its values fill what the options left unset. The path read, or "" for
// none; nullopt, and `problem`, when it cannot be used.
std::optional<std::string> ReadSettings(doorlaunch::Options& options, std::string& problem) {
  const bool named = options.config_file.has_value();
  if (!named && !RunsInstalled()) return "";
  const std::string path = named ? *options.config_file : doorlaunch::kInstalledSettingsFile;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    if (!named && error == ENOENT) return "";
    problem = "cannot read the settings " + path + ": " + std::strerror(error);
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (std::string wrong = doorlaunch::ApplySettings(text, options); !wrong.empty()) {
    problem = path + " " + wrong;
    return std::nullopt;
  }
  return path;
}

// The caller's name as the door will have it: DORINFO1.DEF's lines 7 and 8.
std::string CallerName(const dropconv::Conversion& conversion) {
  const std::vector<std::string> lines = CrLfLines(conversion.dorinfo);
  std::string name = lines.size() >= 7 ? lines[6] : "";
  if (lines.size() >= 8 && !lines[7].empty()) name += " " + lines[7];
  return name.empty() ? "a caller without a name" : "caller " + name;
}

// "2027-01-04 21:07:13 | node 1 | DOOR.SYS | Piet Jansen | registered as
// Jansen_1.DON | exit 0 | 0:03:12", appended in one write.
std::string CallLogLine(const CallRecord& record, std::optional<long> node, int exit_code) {
  char when[32] = "";
  std::tm local {};
  localtime_r(&record.started_at, &local);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - record.start).count();
  char length[32] = "";
  std::snprintf(length, sizeof length, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  // One line a call, whatever a drop file or the door said.
  std::string outcome = record.outcome.empty() ? "ended" : record.outcome;
  for (char& c : outcome) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  std::string caller = record.caller;
  for (char& c : caller) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return std::string(when) + " | node " + (node ? std::to_string(*node) : std::string("-")) + " | " +
         record.drop_files + " | " + caller + " | " + outcome + " | exit " + std::to_string(exit_code) + " | " +
         length + "\n";
}

void WriteCallLog(int exit_code) {
  if (report.door_dir.empty()) return;
  const std::string path = report.door_dir + kCallLogName;
  const std::string line = CallLogLine(call_record, report.node, exit_code);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kCallLogMode);
  const bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const std::string error = std::strerror(errno);
  if (fd >= 0) close(fd);
  if (!written) report.Note("cannot write the call log " + path + ": " + error);
}

// A door entry vorn-run cannot read starts no door, yet a caller was sent
// here: besides standard error (which reaches only the BBS's own log, if
// any), the cause goes to ERROR01.LOG and the call log, when the door
// directory is known without guessing: --dir before the fault, VORN_DIR,
// a settings file, or an installed vorn-run. A BBS that cuts a long
// command line makes exactly this.
void LogUnreadableDoorEntry(const doorlaunch::ParsedOptions& parsed, const std::vector<std::string>& args) {
  if (parsed.options.check || parsed.options.help || parsed.options.version) return;
  doorlaunch::Options options = parsed.options;
  std::string settings_problem;
  const bool settings_read = ReadSettings(options, settings_problem).has_value();
  MakePathsWhole(options);
  const bool named = (options.door_dir && !options.door_dir->empty()) || !DoorDirFromEnvironment().empty() ||
                     (settings_read && options.config_file.has_value());
  if (!named && !RunsInstalled()) return;
  report.door_dir = DoorDirectory(options).value_or("");
  if (report.door_dir.empty()) return;
  std::string entry = "vorn-run";
  for (const std::string& arg : args) entry += " " + arg;
  for (char& c : entry) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  constexpr std::size_t kLongestShown = 300;
  if (entry.size() > kLongestShown) entry = entry.substr(0, kLongestShown) + "...";
  call_record.begun = true;
  call_record.Outcome("refused: the door entry cannot be read: " + parsed.problem);
  report.Log("the door entry cannot be read: " + parsed.problem + "; no door was started. It reads: " + entry +
             " -- mend the BBS's door entry (a BBS may cut a long one without a word: Synchronet's SCFG keeps 100 "
             "characters; a settings file, --config, keeps it short)");
}

int Main(const std::vector<std::string>& args) {
  // The drop files are judged against the clock at the start.
  const std::int64_t started_s = std::time(nullptr);
  const doorlaunch::ParsedOptions parsed = doorlaunch::ParseOptions(args);
  if (!parsed.problem.empty()) LogUnreadableDoorEntry(parsed, args);
  if (std::optional<int> answered = AnswerCommandLine(parsed)) return *answered;
  doorlaunch::Options options = parsed.options;
  std::string settings_problem;
  const std::optional<std::string> settings = ReadSettings(options, settings_problem);
  MakePathsWhole(options);
  if (!settings) {
    if (!options.check) call_record.begun = true;
    report.door_dir = DoorDirectory(options).value_or("");
    return Fail(settings_problem, doorlaunch::kExitUsage);
  }
  if (options.check) {
    std::cout << setupcheck::FindingLine({true, "settings", settings->empty() ? "none (the options alone)"
                                                                                : *settings})
              << "\n";
    return RunCheck(options, started_s);
  }

  call_record.begun = true;
  report.door_dir = DoorDirectory(options).value_or("");
  report.node = options.node;
  report.caller_fd = CallerLine(options.fossil ? options.fossil : [] () -> std::optional<std::string> {
    const char* inherited = std::getenv("FOSSIL");
    if (inherited && *inherited) return std::string(inherited);
    return std::nullopt;
  }());

  const bool utf8 = SysopTerminalIsUtf8();
  auto sources = dropconv::ReadDropDir(options.drop_dir, options.node, BbsDevDrpPath());
  if (auto* problem = std::get_if<dropconv::Problem>(&sources)) {
    return Fail(options.drop_dir + ": " + dropconv::ShownProblemText(*problem, utf8), problem->exit_code);
  }
  auto converted = dropconv::Convert(std::get<std::vector<dropconv::Source>>(sources),
                                     doorlaunch::ConvertOptionsFor(options, started_s));
  if (auto* problem = std::get_if<dropconv::Problem>(&converted)) {
    return Fail(options.drop_dir + ": " + dropconv::ShownProblemText(*problem, utf8), problem->exit_code);
  }
  const dropconv::Conversion& conversion = std::get<dropconv::Conversion>(converted);
  report.node = conversion.node;
  report.caller = dropconv::ShownText(CallerName(conversion), utf8);
  call_record.caller = report.caller.substr(report.caller.rfind("caller ", 0) == 0 ? 7 : 0);
  call_record.drop_files.clear();
  for (const std::string& name : conversion.used) {
    call_record.drop_files += (call_record.drop_files.empty() ? "" : ", ") + name;
  }
  doorlaunch::FossilChoice fossil = doorlaunch::ChooseFossil(conversion, options, std::getenv("FOSSIL"));
  if (!fossil.problem) report.caller_fd = CallerLine(fossil.value);
  // The notes quote the callers' names as the files have them.
  for (const std::string& note : conversion.set_aside) {
    report.Note(options.drop_dir + ": " + dropconv::ShownText(note, utf8));
  }
  for (const std::string& note : conversion.notes) report.Note(options.drop_dir + ": " + dropconv::ShownText(note, utf8));
  if (fossil.problem) {
    return Fail(options.drop_dir + ": " + dropconv::ShownProblemText(*fossil.problem, utf8),
                fossil.problem->exit_code);
  }

  const std::optional<std::string> work_root = doorlaunch::WorkRoot(options, DoorDirectory(options));
  if (!work_root) {
    return Fail("cannot find the door directory: the door program " + DoorProgram(options) +
                    " is not found and VORN_DIR is not set; give --vorn the door program, or --dir",
                doorlaunch::kExitNoDoor);
  }
  const std::string& root = *work_root;
  const std::string work_dir = root + "/node" + std::to_string(conversion.node);
  for (const std::string& dir : {root, work_dir}) {
    if (std::string problem = MakePrivateDirectory(dir); !problem.empty()) {
      return Fail("cannot use the work directory " + dir + ": " + problem, doorlaunch::kExitDirectory);
    }
  }
  // One call at a time per node: a second one would overwrite the first's
  // files. The door inherits the lock, so the node stays taken while it runs.
  const std::string lock_path = root + "/node" + std::to_string(conversion.node) + ".lock";
  const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) {
    return Fail("cannot open " + lock_path + ": " + std::strerror(errno), doorlaunch::kExitDirectory);
  }
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    return Fail("node " + std::to_string(conversion.node) + " is in use by another call (" + lock_path +
                    "); give each line its own --node",
                doorlaunch::kExitDirectory);
  }

  RemoveDropFiles(work_dir);
  RemoveStaleGiveBacks(options.drop_dir);
  const std::string exitinfo_bytes(conversion.exitinfo.bytes.begin(), conversion.exitinfo.bytes.end());
  for (const auto& [name, bytes] : {std::pair<const char*, std::string_view>{kDorinfoName, conversion.dorinfo},
                                    std::pair<const char*, std::string_view>{kExitInfoName, exitinfo_bytes}}) {
    if (std::string problem = WriteFileWhole(work_dir + "/" + name, bytes, kCallerFileMode); !problem.empty()) {
      return Fail("cannot write " + work_dir + "/" + name + ": " + problem, doorlaunch::kExitDirectory);
    }
  }

  WarnOfMissingConfiguration(options);
  std::vector<std::string> door_args = {DoorProgram(options), "/N" + std::to_string(conversion.node)};
  door_args.insert(door_args.end(), options.door_args.begin(), options.door_args.end());
  const int exit_code = RunDoor(door_args.front(), door_args, work_dir, fossil, options, lock);

  GiveRecordBack(conversion, options.drop_dir, work_dir, exitinfo_bytes);
  RemoveDropFiles(work_dir);
  close(lock);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  TakeEndingSignals();
  ProcessOpenStandardDescriptors();
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  const int exit_code = Main(std::vector<std::string>(argv + 1, argv + argc));
  if (call_record.begun) WriteCallLog(exit_code);
  return exit_code;
}
