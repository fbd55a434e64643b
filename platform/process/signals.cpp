#include "platform/process/signals.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t break_pending = 0;
volatile std::sig_atomic_t terminate_pending = 0;
volatile std::sig_atomic_t hangup_pending = 0;
int wake_pipe[2] = {-1, -1};

void Wake() {
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void OnSignal(int number) {
  if (number == SIGHUP) {
    hangup_pending = 1;
  } else {
    if (number == SIGTERM) terminate_pending = 1;
    break_pending = 1;
  }
  Wake();
}

}  // namespace

void SignalsInstall() {
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigset_t taken;
  sigemptyset(&taken);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(number, &action, nullptr);
    sigaddset(&taken, number);
  }
  // A starter may hold them back until the handlers are in place (vorn-run
  // does); one that came meanwhile arrives now, as a flag.
  sigprocmask(SIG_UNBLOCK, &taken, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a peer that went away shows as a failed write
  SignalsIgnoreFileSizeLimit();
}

// A write past the file-size limit then fails with EFBIG instead of ending
// the program with the terminal unrestored.
void SignalsIgnoreFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

bool SignalBreakPending() { return break_pending != 0; }
void SignalRaiseBreak() {
  break_pending = 1;
  Wake();
}
void SignalClearBreak() {
  break_pending = 0;
  terminate_pending = 0;
}
bool SignalTerminatePending() { return terminate_pending != 0; }
bool SignalHangupPending() { return hangup_pending != 0; }
int SignalWakeFd() { return wake_pipe[0]; }
void SignalDrainWake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}
