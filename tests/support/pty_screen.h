// A built program on the slave side of a pseudo-terminal, its screen read
// back through a terminal emulator; the test types as the sysop would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "support/vt_screen.h"

namespace testing_support {

class PtyScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // The terminal emulator's size; a program started on a pty of another
  // size sees that size, the emulator keeps its own.
  explicit PtyScreen(int rows = kRows, int columns = kColumns) : vt_(rows, columns) {}
  ~PtyScreen() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

  // Runs `argv` in `dir` with the environment changes given (no value:
  // unset) on a terminal of the given size; false when the pty could not be made.
  bool Start(const std::filesystem::path& dir, const std::vector<std::string>& argv, const Environment& env,
             unsigned short rows = kRows, unsigned short columns = kColumns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : env) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
      testing_support::ExecProgram(argv);
    }
    return true;
  }

  // The text of a screen row as the terminal shows it, UTF-8.
  std::string Row(int row) const { return vt_.RowText(row); }
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= vt_.Rows(); ++row) text += Row(row) + "\n";
    return text;
  }
  // Changes the pty's size (the program gets SIGWINCH).
  bool Resize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    return ioctl(master_, TIOCSWINSZ, &size) == 0;
  }
  // The program's process, to send it a signal.
  pid_t Pid() const { return pid_; }
  // The terminal's modes as the program left them.
  bool Modes(termios& modes) const { return tcgetattr(master_, &modes) == 0; }
  // Forgets what the emulator shows, as a terminal that lost its cells.
  void ForgetScreen() { vt_.Reset(); }
  bool RowHas(int row, const std::string& text) const { return Row(row).find(text) != std::string::npos; }
  bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  // The emulator itself, for the cells' colours.
  const VtScreen& Terminal() const { return vt_; }
  // Everything the program wrote to the terminal so far.
  const std::string& Output() const { return output_; }

  // Reads the terminal until `done` holds, the program ends, or the deadline.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto give_up = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < give_up) {
      if (done()) return true;
      pollfd watch{master_, POLLIN, 0};
      if (poll(&watch, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return done();  // the program has gone
        output_.append(buffer, static_cast<std::size_t>(got));
        vt_.Feed(buffer, static_cast<std::size_t>(got));
      }
    }
    return done();
  }

  bool Type(const std::string& keys) {
    return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // The exit status, draining the terminal while waiting; -1 past the deadline.
  int ExitStatus() {
    int status = 0;
    pid_t ended = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    PumpUntil([&] { return (ended = waitpid(pid_, &status, WNOHANG)) == pid_; });
    // The terminal may close a moment before the program can be reaped.
    while (ended != pid_ && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ended = waitpid(pid_, &status, WNOHANG);
    }
    if (ended != pid_) return -1;
    pid_ = -1;
    DrainRest();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads what is left after the program ended (its last screen's text).
  void DrainRest() {
    for (;;) {
      pollfd watch{master_, POLLIN, 0};
      if (poll(&watch, 1, 100) <= 0) return;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(got));
      vt_.Feed(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  VtScreen vt_;
  std::string output_;
};

}  // namespace testing_support
