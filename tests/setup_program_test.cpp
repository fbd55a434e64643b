// The built setvorn on a pseudo-terminal in an empty directory, its screen
// read back through a terminal emulator.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::BuiltProgram;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr auto kDeadline = std::chrono::seconds(20);

// setvorn running on the slave side of a pty; the test is the sysop.
class SetvornOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }

  void Start(const std::string& locale) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    const std::string program = BuiltProgram("setvorn");
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(dir_.str().c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", locale.c_str(), 1);
      unsetenv("LOCAL_CONSOLE");
      execl(program.c_str(), "setvorn", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The text of a screen row as the terminal shows it, UTF-8.
  std::string Row(int row) {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      const std::uint32_t c = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return text;
  }
  std::string Screen() {
    std::string text;
    for (int row = 1; row <= kRows; ++row) text += Row(row) + "\n";
    return text;
  }
  bool RowHas(int row, const std::string& text) { return Row(row).find(text) != std::string::npos; }

  // Reads the terminal until `done` holds, the program ends, or the deadline.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < give_up) {
      if (done()) return true;
      pollfd watch{master_, POLLIN, 0};
      if (poll(&watch, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return done();  // the program has gone
        vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
      }
    }
    return done();
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The exit status, draining the terminal while waiting; -1 past the deadline.
  int ExitStatus() {
    int status = 0;
    PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

TEST_F(SetvornOnPty, SixAnswersBecomeTheConfigurationFile) {
  Start("C.UTF-8");
  // A UTF-8 terminal shows the mark with the copyright sign.
  ASSERT_TRUE(PumpUntil([&] {
    return RowHas(22, "Wilt u doorgaan J/N.....:") && RowHas(24, "Tarvel Software Copyright \u00A9");
  })) << Row(22) << "\n" << Row(24);
  EXPECT_TRUE(RowHas(13, "Dit is het Setup programma voor de Kremvale."));
  EXPECT_TRUE(RowHas(4, "Tijd is nu:"));

  Type("J");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(7, "Welke Directory moet de aanmelding komen :"); }));
  Type("C:\\VORN\\FORMS\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(8, "Wat is het 1e nummer"); }));
  Type("2\r280\r1\rC:\\FD\\NETMAIL\rC:\\VORN\\ANSI\r");
  ASSERT_TRUE(PumpUntil([&] { return RowHas(13, "Setup met succes naar disk geschreven."); })) << Row(13);
  EXPECT_EQ(ExitStatus(), 0);

  std::string expected(168, '\0');
  auto put = [&expected](std::size_t offset, const std::string& text) {
    expected[offset] = static_cast<char>(text.size());
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, "C:\\VORN\\FORMS");
  put(51, "C:\\FD\\NETMAIL");
  put(102, "C:\\VORN\\ANSI");
  put(153, "2");
  put(158, "280");
  put(163, "1");
  EXPECT_EQ(ReadFileBytes(dir_.path() / "SetVorn.CFG"), expected);
}

TEST_F(SetvornOnPty, NoAtTheIntroductionWritesNothing) {
  Start("C");
  ASSERT_TRUE(PumpUntil([&] {
    return RowHas(22, "Wilt u doorgaan J/N.....:") && RowHas(24, "Tarvel Software Copyright (c)");
  })) << Screen();
  Type("\x03x");  // Ctrl-C is only a key here, and a wrong one
  Type("n");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST(SetvornHeadless, EndsWithAMessageInsteadOfWaitingForever) {
  TempDir dir;
  const std::string command = "cd '" + dir.str() + "' && LOCAL_CONSOLE=none timeout 20 '" +
                              BuiltProgram("setvorn") + "' </dev/null >/dev/null 2>'" + dir.str() + "/err'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadFileBytes(dir.path() / "err").find("setvorn: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "SetVorn.CFG"));
}

}  // namespace
