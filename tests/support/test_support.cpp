#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/dos/dos_files.h"
#include "platform/line/fossil.h"

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only directories made by tests must be writable again to go. A
  // link is left alone: its target lies outside (a build's include roots
  // link the project's headers).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_symlink(ignored)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedFossil::ScopedFossil(std::optional<std::string> value) {
  FossilSetConfig(value ? FossilParseConfig(*value) : std::nullopt);
}

ScopedFossil::~ScopedFossil() { FossilSetConfig(std::nullopt); }

ScopedDrive::ScopedDrive(char drive, std::string root) : old_(DosChosenDriveRoots()) {
  DosDriveRoots roots = old_.value_or(DosDriveRoots{});
  roots.at(static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(drive)) - 'A')) = std::move(root);
  DosSetDriveRoots(roots);
}

ScopedDrive::~ScopedDrive() { DosSetDriveRoots(old_); }

ScopedCwd::ScopedCwd(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(old_, ignored);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  old_soft_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler_);
}

FullFileSystem::FullFileSystem(const std::filesystem::path& at) : at_(at) {
  std::filesystem::create_directories(at_);
  mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
}

FullFileSystem::~FullFileSystem() {
  if (mounted_) ::umount(at_.c_str());
}

void FullFileSystem::Put(const std::string& name, const std::string& bytes) { WriteFileBytes(at_ / name, bytes); }

void FullFileSystem::Fill() {
  std::ofstream filler(at_ / "filler", std::ios::binary);
  const std::string block(512, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

std::vector<std::string> FullFileSystem::Others() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(at_)) {
    if (entry.path().filename() != "filler") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScopedUmask::ScopedUmask(unsigned mask) : old_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(old_)); }

unsigned FileModeBits(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 07777;
  return static_cast<unsigned>(info.st_mode & 0777);
}

namespace {

[[noreturn]] void ExecIn(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
  ExecProgram(argv);
}

// Collects what the child writes on `fd` until it exits or time runs out,
// feeding `input` into `input_fd` as it goes.
ProgramRun Collect(pid_t pid, int fd, int input_fd, const std::string& input, int timeout_s) {
  ProgramRun run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  std::size_t sent = 0;
  bool open = true;
  while (open) {
    if (input_fd >= 0 && sent == input.size() && input_fd != fd) {
      close(input_fd);
      input_fd = -1;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {input_fd, POLLOUT, 0}};
    int count = (input_fd >= 0 && sent < input.size()) ? 2 : 1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int ready = poll(fds, count, static_cast<int>(std::min<long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) break;
    if (count == 2 && (fds[1].revents & POLLOUT)) {
      ssize_t n = write(input_fd, input.data() + sent, std::min<std::size_t>(input.size() - sent, 64));
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
      } else {
        open = false;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (input_fd >= 0 && input_fd != fd) close(input_fd);
  close(fd);
  return run;
}

}  // namespace

ProgramRun RunProgramIn(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                        const std::vector<std::string>& env, const std::string& input, bool on_pty,
                        int timeout_s) {
  if (on_pty) {
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
      std::vector<std::string> with_term = {"TERM=xterm"};
      with_term.insert(with_term.end(), env.begin(), env.end());
      ExecIn(dir, argv, with_term);
    }
    return Collect(pid, master, master, input, timeout_s);
  }
  const PipedChild child = ForkOnPipes([&] {
    setsid();  // no controlling terminal: the program cannot reach ours
    if (input.empty()) {
      // No input: standard input ends from the start, not only once this
      // process next runs and closes its end (on a busy machine, later).
      int ended[2] = {-1, -1};
      if (pipe(ended) == 0) {
        close(ended[1]);
        dup2(ended[0], 0);
        close(ended[0]);
      }
    }
    ExecIn(dir, argv, env);
  });
  if (child.pid < 0) throw std::runtime_error("pipe or fork failed");
  return Collect(child.pid, child.from_child, child.to_child, input, timeout_s);
}

void ExecProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

PipedChild ForkOnPipes(const std::function<void()>& in_child) {
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  if (pipe(to_child) != 0) return {};
  if (pipe(from_child) != 0) {
    for (int fd : to_child) close(fd);
    return {};
  }
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    return {};
  }
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    dup2(from_child[1], 2);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    in_child();
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  return {pid, to_child[1], from_child[0]};
}

std::string BuiltProgram(const std::string& name) { return std::string(VORN_BINARY_DIR) + "/" + name; }
std::filesystem::path SourceDir() { return VORN_SOURCE_DIR; }

std::string Join(const std::vector<std::string>& lines, const std::string& eol) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

std::string MakeSessionCommand(const std::filesystem::path& session, const std::string& kind) {
  return "bash '" + (SourceDir() / "examples" / "make-session.sh").string() + "' '" + std::string(VORN_BINARY_DIR) +
         "' '" + session.string() + "' " + kind + " >/dev/null 2>&1";
}

}  // namespace testing_support
