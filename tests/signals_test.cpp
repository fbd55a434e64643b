// Signals that end the program: the sysop's terminal (a real pty) is put
// back as it was on each of them; the file-size signal ends nothing.
#include "platform/process/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos_files.h"
#include "support/test_support.h"

namespace {

constexpr int kAlarm_s = 10;

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

TEST(FatalSignals, EachRestoresTheTerminal) {
  for (int number : kFatalSignals) {
    SCOPED_TRACE(strsignal(number));
    int master = -1;
    int slave = -1;
    char slave_name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", "xterm", 1);
      SignalsInstall();
      ConsoleOpen(ConsoleOptions{
          .stdio_is_port = true, .ctrl_c_breaks = true, .local_console = slave_name, .terminal_type = "xterm"});
      if (ConsoleIsHeadless()) _exit(3);
      ConsoleRefresh();
      alarm(kAlarm_s);  // SIGALRM is one of them: the test of it just comes later
      raise(number);
      _exit(4);
    }
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      pollfd watch{master, POLLIN, 0};
      if (poll(&watch, 1, 50) > 0) {
        char buffer[4096];
        if (read(master, buffer, sizeof buffer) < 0) break;
      }
    }
    if (waitpid(child, &status, WNOHANG) == 0) waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameModes(after, before));
    close(master);
    close(slave);
  }
}

// Past the file-size limit a write fails like on a full disk, and the
// program goes on to report it.
TEST(FileSizeSignal, IsIgnoredSoTheWriteFails) {
  testing_support::TempDir dir;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(kAlarm_s);
    SignalsInstall();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    DosFile file;
    if (file.Create(dir.dir() + "big.dat") != 0) _exit(1);
    _exit(file.Write("more than ten bytes", 19));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 101);
}

}  // namespace
