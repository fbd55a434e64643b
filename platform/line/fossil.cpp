#include "platform/line/fossil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/process/clock.h"
#include "platform/line/cp437_utf8.h"
#include "platform/process/signals.h"
#include "platform/line/telnet.h"

namespace {

constexpr int kFossilShutdownStallMs = (kTransmitLimitSeconds + 1) * 1000;
constexpr int kFossilReceiveWaitMs = 1000;
// Negotiation answers may go beyond a full buffer by this much; a peer that
// keeps asking while it reads nothing gets no more answers after that.
constexpr std::size_t kFossilReplyReserve = 512;
constexpr std::size_t kFossilReadChunk = 1024;
// How often a status query looks at the line itself (SIGHUP and write
// errors count at once); in between it answers from the driver's state.
constexpr std::uint64_t kFossilServiceIntervalMs = 4;

struct SavedTerminal {
  int fd = -1;
  bool saved = false;
  termios settings{};
};

struct SavedFlags {
  int fd = -1;
  bool changed = false;
  int flags = 0;
};

// How the line's own output queue is asked for its length.
enum class LineQueue { kNone, kSocket, kPipe, kTerminal };

struct FossilPort {
  bool open = false;
  FossilConfig config;
  int in_fd = -1;
  int out_fd = -1;
  bool close_on_shutdown = false;  // the serial device we opened ourselves
  bool out_is_socket = false;
  LineQueue out_queue = LineQueue::kNone;
  std::array<SavedTerminal, 2> terminals{};
  SavedFlags out_flags;
  bool dcd_counts = false;     // a serial device that reports DCD, and nocd not given
  bool output_dead = false;    // nothing more reaches the caller
  bool input_ended = false;    // nothing more comes from the caller
  bool loss_reported = false;
  bool write_blocked = false;  // the last write-out left bytes behind
  // The last write-out took nothing, and no wait has seen the line ready
  // since: asking again would only be refused.
  bool line_refused = false;
  std::size_t tx_size = kFossilTxBufferSize;  // by the kind of line
  std::size_t tx_batch = kFossilTxFlushSize;
  std::uint64_t serviced_ms = 0;
  std::string tx;              // wire bytes not yet written, from tx_head on
  std::size_t tx_head = 0;
  std::deque<std::uint8_t> rx;  // decoded bytes for the door
  TelnetSession telnet;
  Utf8Decoder utf8_in;
};

FossilPort fossil_port;
std::uint64_t fossil_write_calls = 0;  // over the whole run, every port
std::uint8_t fossil_flow_mask = 0;  // kept across opens: the BBS sets it before the port opens
bool fossil_exit_registered = false;

using SteadyClock = std::chrono::steady_clock;

std::size_t FossilTxPending() { return fossil_port.tx.size() - fossil_port.tx_head; }

// The caller's bytes are all taken and no more will come.
bool FossilCarrierGone() { return fossil_port.input_ended && fossil_port.rx.empty(); }

void FossilDiscardOutput() {
  fossil_port.output_dead = true;
  fossil_port.tx.clear();
  fossil_port.tx_head = 0;
  fossil_port.write_blocked = false;
  fossil_port.line_refused = false;
}

void FossilLineDown();

void FossilDecode(const std::uint8_t* bytes, std::size_t count) {
  FossilPort& p = fossil_port;
  std::string data;
  std::string reply;
  for (std::size_t i = 0; i < count; ++i) {
    if (p.config.telnet) {
      TelnetReceive(p.telnet, bytes[i], data, reply);
    } else {
      data.push_back(static_cast<char>(bytes[i]));
    }
  }
  if (!reply.empty() && !p.output_dead &&
      FossilTxPending() + reply.size() <= p.tx_size + kFossilReplyReserve) {
    p.tx += reply;
  }
  std::string text;
  if (p.config.utf8) {
    for (char c : data) Utf8DecodeToCp437(p.utf8_in, static_cast<std::uint8_t>(c), text);
  } else {
    text = std::move(data);
  }
  for (char c : text) p.rx.push_back(static_cast<std::uint8_t>(c));
}

// Reads whatever waits on the descriptor, never waiting. An end of input,
// a hang-up or a reset ends the input; what came before it stays for the
// door.
void FossilReadIn() {
  FossilPort& p = fossil_port;
  std::array<std::uint8_t, kFossilReadChunk> buffer{};
  while (!p.input_ended && p.rx.size() < kFossilRxBufferSize) {
    pollfd entry{p.in_fd, POLLIN, 0};
    int ready = poll(&entry, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (entry.revents & POLLNVAL) {
      p.input_ended = true;
      FossilLineDown();
      break;
    }
    ssize_t got = read(p.in_fd, buffer.data(), buffer.size());
    if (got > 0) {
      FossilDecode(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !(entry.revents & (POLLHUP | POLLERR))) break;
    p.input_ended = true;
  }
}

// The line is gone (hang-up, lost DCD, a failed write): nothing more goes
// out; what the caller sent before is taken in and still reaches the door.
void FossilLineDown() {
  FossilPort& p = fossil_port;
  if (p.output_dead && p.input_ended) return;
  FossilDiscardOutput();
  FossilReadIn();
  p.input_ended = true;
}

// Writes out what the peer takes now, never waiting.
void FossilWriteOut() {
  FossilPort& p = fossil_port;
  const std::size_t before = FossilTxPending();
  while (!p.output_dead && FossilTxPending() > 0) {
    const char* data = p.tx.data() + p.tx_head;
    const std::size_t length = FossilTxPending();
    ++fossil_write_calls;
    ssize_t written = p.out_is_socket ? send(p.out_fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                                      : write(p.out_fd, data, length);
    if (written > 0) {
      p.tx_head += static_cast<std::size_t>(written);
      // A peer that took only part is full for now: asking again at once
      // would only be refused.
      if (static_cast<std::size_t>(written) < length) break;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
    FossilLineDown();  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  p.write_blocked = FossilTxPending() > 0;
  p.line_refused = p.write_blocked && FossilTxPending() == before;
  if (p.tx_head == p.tx.size()) {
    p.tx.clear();
    p.tx_head = 0;
  } else if (p.tx_head >= p.tx_batch) {
    p.tx.erase(0, p.tx_head);
    p.tx_head = 0;
  }
}

// Turns door bytes into their wire form at the end of the buffer while it
// has room; returns how many were taken.
std::size_t FossilQueueDoorBytes(const std::uint8_t* data, std::size_t count) {
  FossilPort& p = fossil_port;
  if (p.config.utf8) {
    // UTF-8 has no byte FFh: on a telnet line too there is no IAC to double.
    return Utf8EncodeCp437Bytes(data, count, p.tx, p.tx_head + p.tx_size);
  }
  if (!p.config.telnet) {
    const std::size_t room = p.tx_size - std::min(FossilTxPending(), p.tx_size);
    const std::size_t taken = std::min(count, room);
    p.tx.append(reinterpret_cast<const char*>(data), taken);
    return taken;
  }
  // Telnet: the bytes between two IACs go in whole, each IAC doubled; a
  // door byte is taken while the buffer is not full, as one byte at a time
  // would be.
  std::size_t taken = 0;
  while (taken < count && FossilTxPending() < p.tx_size) {
    const std::size_t span = std::min(count - taken, p.tx_size - FossilTxPending());
    const auto* iac = static_cast<const std::uint8_t*>(std::memchr(data + taken, kTelnetIac, span));
    const std::size_t run = iac != nullptr ? static_cast<std::size_t>(iac - (data + taken)) : span;
    p.tx.append(reinterpret_cast<const char*>(data + taken), run);
    taken += run;
    if (iac != nullptr) TelnetEncode(data[taken++], p.tx);
  }
  return taken;
}

int FossilSystemModemStatus(int fd, int* lines) { return ioctl(fd, TIOCMGET, lines); }
FossilModemStatusRead fossil_modem_status = FossilSystemModemStatus;

// SIGHUP, and DCD on a serial device that reports it.
void FossilCheckLine() {
  FossilPort& p = fossil_port;
  if (p.output_dead) return;
  if (SignalHangupPending()) {
    FossilLineDown();
    return;
  }
  if (!p.dcd_counts) return;
  int lines = 0;
  if (fossil_modem_status(p.in_fd, &lines) != 0) {
    // No modem-status lines (a pty, a virtual modem, a three-wire cable):
    // the carrier is judged by hang-up, end of input and errors alone.
    if (errno == ENOTTY || errno == EINVAL) {
      p.dcd_counts = false;
    } else {
      FossilLineDown();
    }
  } else if (!(lines & TIOCM_CAR)) {
    FossilLineDown();
  }
}

// Looks at the line: its state and its input; writes nothing.
void FossilLookAtLine() {
  FossilCheckLine();
  FossilReadIn();
  fossil_port.serviced_ms = MonotonicMs();
}

// The service step: the line's state and input first, so that negotiation
// answers leave in the same write as the output before them. A line that
// refused the last write is not asked again before a wait has seen it
// ready.
void FossilServiceStep() {
  FossilLookAtLine();
  if (!fossil_port.line_refused) FossilWriteOut();
}

// Queues door bytes by the queueing rule: a batch goes out at once unless
// the peer took only part of the last write; a full buffer goes out as far
// as the peer takes it, and the rest is queued in the room that made,
// unless the peer refused the last write and no wait has seen it ready
// since. Returns how many door bytes were taken.
std::size_t FossilQueue(const std::uint8_t* data, std::size_t count) {
  FossilPort& p = fossil_port;
  if (p.output_dead) return count;  // as a UART without a modem: the bytes go nowhere
  if (!p.config.utf8 && !p.config.telnet && count <= p.tx_size - std::min(FossilTxPending(), p.tx_size)) {
    // The common case: the bytes as they are, and room for all of them.
    p.tx.append(reinterpret_cast<const char*>(data), count);
    if (FossilTxPending() >= p.tx_batch && !p.write_blocked) FossilWriteOut();
    return count;
  }
  std::size_t taken = 0;
  for (;;) {
    taken += FossilQueueDoorBytes(data + taken, count - taken);
    if (p.output_dead) return count;
    if (taken == count) {
      if (FossilTxPending() >= p.tx_batch && !p.write_blocked) FossilWriteOut();
      return p.output_dead ? count : taken;
    }
    if (p.line_refused) return taken;
    const std::size_t before = FossilTxPending();
    FossilWriteOut();
    if (p.output_dead) return count;
    if (FossilTxPending() == before) return taken;  // the peer takes nothing now
  }
}

// Bytes waiting in the line's own output queue.
std::size_t FossilKernelQueued() {
  const FossilPort& p = fossil_port;
  int queued = 0;
  switch (p.out_queue) {
    case LineQueue::kNone: return 0;
    case LineQueue::kSocket:
    case LineQueue::kTerminal:
      if (ioctl(p.out_fd, TIOCOUTQ, &queued) != 0) return 0;
      break;
    case LineQueue::kPipe:
      if (ioctl(p.out_fd, FIONREAD, &queued) != 0) return 0;
      break;
  }
  return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

LineQueue FossilQueueKind(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return LineQueue::kNone;
  if (S_ISSOCK(info.st_mode)) return LineQueue::kSocket;
  if (S_ISFIFO(info.st_mode)) return LineQueue::kPipe;
  if (isatty(fd)) return LineQueue::kTerminal;
  return LineQueue::kNone;
}

// A TCP socket holds back a small write until the previous one is
// acknowledged (and the caller's end delays that acknowledgement): the
// caller's echo would arrive tens of milliseconds late.
void FossilSendAtOnce(int fd) {
  int protocol = 0;
  socklen_t length = sizeof protocol;
  if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP) return;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void FossilApplyLineControl(termios& settings) {
  if (fossil_flow_mask & kFossilFlowRtsCts) {
    settings.c_cflag |= CRTSCTS;
  } else {
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
}

// Raw mode for the call, like cfmakeraw, keeping the speed.
bool FossilMakeRaw(SavedTerminal& saved, int fd, bool serial, bool ignore_dcd) {
  saved.fd = fd;
  if (!isatty(fd)) return true;
  if (tcgetattr(fd, &saved.settings) != 0) return false;
  saved.saved = true;
  termios raw = saved.settings;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (serial) {
    if (ignore_dcd) {
      raw.c_cflag |= CLOCAL;
    } else {
      raw.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);  // DCD counts
    }
    raw.c_cflag |= CREAD;
    FossilApplyLineControl(raw);
  }
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void FossilRestoreLine() {
  FossilPort& p = fossil_port;
  for (auto it = p.terminals.rbegin(); it != p.terminals.rend(); ++it) {
    if (it->saved) tcsetattr(it->fd, TCSANOW, &it->settings);
    *it = SavedTerminal{};
  }
  if (p.out_flags.changed) fcntl(p.out_flags.fd, F_SETFL, p.out_flags.flags);
  p.out_flags = SavedFlags{};
  if (p.close_on_shutdown) close(p.in_fd);
}

bool FossilIsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Why the last open of the port failed, for the sysop.
std::string open_problem;

bool FossilRefuse(std::string problem) {
  open_problem = std::move(problem);
  return false;
}

// What a descriptor is, in a sysop's words.
std::string FossilDescriptorKind(const struct stat& info, int fd) {
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (isatty(fd)) return "a terminal";
  if (S_ISFIFO(info.st_mode)) return "a pipe";
  if (S_ISREG(info.st_mode)) return "a plain file";
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISCHR(info.st_mode)) return "a device that is not a terminal";
  return "neither a socket nor a terminal";
}

// A handed-over descriptor carries a caller when it is open both ways and
// is a socket, a terminal or a pipe opened both ways; anything else (a file,
// /dev/null, a closed number) would swallow the door's output unseen.
bool FossilDescriptorUsable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  const std::string name = "descriptor " + std::to_string(fd);
  if (flags < 0) return FossilRefuse(name + " is not open");
  struct stat info {};
  if (fstat(fd, &info) != 0) return FossilRefuse(name + ": " + std::strerror(errno));
  const std::string kind = FossilDescriptorKind(info, fd);
  if (!S_ISSOCK(info.st_mode) && !isatty(fd) && !S_ISFIFO(info.st_mode)) {
    return FossilRefuse(name + " is " + kind + ", not a socket or a terminal");
  }
  if ((flags & O_ACCMODE) != O_RDWR) {
    return FossilRefuse(name + " is " + kind + " open for " +
                        ((flags & O_ACCMODE) == O_RDONLY ? "reading" : "writing") + " only");
  }
  return true;
}

bool FossilOpen(const FossilConfig& config) {
  FossilPort p;
  p.config = config;
  open_problem.clear();
  switch (config.kind) {
    case FossilKind::kStdio:
      p.in_fd = STDIN_FILENO;
      p.out_fd = STDOUT_FILENO;
      if (fcntl(p.in_fd, F_GETFL) < 0 || fcntl(p.out_fd, F_GETFL) < 0) {
        return FossilRefuse("standard input or output is closed");
      }
      break;
    case FossilKind::kDescriptor: {
      if (!FossilDescriptorUsable(config.fd)) return false;
      p.in_fd = p.out_fd = config.fd;
      break;
    }
    case FossilKind::kDevice:
      p.in_fd = open(config.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (p.in_fd < 0) return FossilRefuse("cannot open " + config.device + ": " + std::strerror(errno));
      p.out_fd = p.in_fd;
      p.close_on_shutdown = true;
      if (!isatty(p.in_fd)) {
        close(p.in_fd);
        return FossilRefuse(config.device + " is not a terminal or serial device");
      }
      p.dcd_counts = !config.nocd;
      break;
  }
  p.out_is_socket = FossilIsSocket(p.out_fd);
  p.out_queue = FossilQueueKind(p.out_fd);
  if (p.out_is_socket) FossilSendAtOnce(p.out_fd);
  if (p.in_fd != p.out_fd && FossilIsSocket(p.in_fd)) FossilSendAtOnce(p.in_fd);
  if (p.out_queue == LineQueue::kTerminal) {
    p.tx_size = kFossilTtyTxBufferSize;
    p.tx_batch = kFossilTtyTxFlushSize;
  }
  p.tx.reserve(p.tx_size + kFossilReplyReserve + p.tx_batch);
  fossil_port = std::move(p);
  FossilPort& port = fossil_port;

  const bool serial = config.kind == FossilKind::kDevice;
  bool ok = FossilMakeRaw(port.terminals[0], port.in_fd, serial, config.nocd);
  if (ok && port.out_fd != port.in_fd) ok = FossilMakeRaw(port.terminals[1], port.out_fd, serial, config.nocd);
  if (ok && !port.out_is_socket) {
    int flags = fcntl(port.out_fd, F_GETFL);
    ok = flags >= 0;
    if (ok && !(flags & O_NONBLOCK)) {
      ok = fcntl(port.out_fd, F_SETFL, flags | O_NONBLOCK) == 0;
      port.out_flags = SavedFlags{port.out_fd, ok, flags};
    }
  }
  if (!ok) {
    const int error = errno;
    FossilRestoreLine();
    fossil_port = FossilPort{};
    return FossilRefuse("cannot set the line up for the call: " + std::string(std::strerror(error)));
  }
  port.open = true;
  if (config.telnet) {
    std::string offers;
    TelnetStart(port.telnet, offers);
    port.tx += offers;
    FossilWriteOut();
  }
  if (!fossil_exit_registered) {
    fossil_exit_registered = true;
    std::atexit(FossilShutdown);
  }
  return true;
}

// The driver FossilSetConfig chose; none until then.
std::optional<FossilConfig> chosen_config;

}  // namespace

std::optional<FossilConfig> FossilParseConfig(std::string_view value) {
  if (value.empty()) return std::nullopt;
  FossilConfig config;
  std::size_t comma = value.find(',');
  std::string_view kind = value.substr(0, comma);
  constexpr std::string_view kFdPrefix = "fd:";
  if (kind == "stdio") {
    config.kind = FossilKind::kStdio;
  } else if (kind.starts_with(kFdPrefix)) {
    std::string_view digits = kind.substr(kFdPrefix.size());
    int fd = -1;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || fd < 0) {
      return std::nullopt;
    }
    config.kind = FossilKind::kDescriptor;
    config.fd = fd;
  } else if (kind.starts_with('/')) {
    config.kind = FossilKind::kDevice;
    config.device = std::string(kind);
  } else {
    return std::nullopt;
  }
  while (comma != std::string_view::npos) {
    std::size_t next = value.find(',', comma + 1);
    std::string_view option = value.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1);
    if (option == "telnet") {
      config.telnet = true;
    } else if (option == "utf8") {
      config.utf8 = true;
    } else if (option == "nocd") {
      config.nocd = true;
    } else {
      return std::nullopt;
    }
    comma = next;
  }
  return config;
}

std::uint16_t FossilInitialise(std::uint8_t function, std::uint16_t port, std::uint8_t& revision) {
  if (function != kFossilInitExtended && function != kFossilInitStandard) return 0;
  if (!fossil_port.open) {
    const std::optional<FossilConfig>& config = chosen_config;
    if (!config) return 0;
    if (port != kFossilProbePort && !FossilOpen(*config)) return 0;
  }
  revision = kFossilRevision;
  return kFossilSignature;
}

namespace {

// What a status query knows of the line: a hang-up at once, the rest from a
// look at the line every few milliseconds.
void FossilStatusLook() {
  if (SignalHangupPending()) FossilLineDown();
  if (MonotonicMs() - fossil_port.serviced_ms >= kFossilServiceIntervalMs) FossilLookAtLine();
}

// The carrier bit, noting that the loss was reported.
bool FossilCarrierUp() {
  if (!FossilCarrierGone()) return true;
  fossil_port.loss_reported = true;
  return false;
}

}  // namespace

std::uint16_t FossilStatus(std::uint16_t) {
  FossilPort& p = fossil_port;
  if (!p.open) return kFossilTxEmpty | kFossilTxNotFull;
  FossilStatusLook();
  std::uint16_t status = 0;
  if (!p.rx.empty()) status |= kFossilRxReady;
  if (FossilTxPending() < p.tx_size) status |= kFossilTxNotFull;
  if (FossilTxPending() == 0) status |= kFossilTxEmpty;
  if (FossilCarrierUp()) status |= kFossilCarrier;
  return status;
}

bool FossilCarrierDetect(std::uint16_t) {
  if (!fossil_port.open) return false;
  FossilStatusLook();
  return FossilCarrierUp();
}

std::uint8_t FossilReceive(std::uint16_t) {
  FossilPort& p = fossil_port;
  if (!p.open) return 0;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kFossilReceiveWaitMs);
  for (;;) {
    if (p.rx.empty()) FossilServiceStep();
    if (!p.rx.empty()) {
      std::uint8_t byte = p.rx.front();
      p.rx.pop_front();
      return byte;
    }
    int remaining_ms = MsLeftUntil(deadline);
    if (p.input_ended || remaining_ms == 0) return 0;
    pollfd entry{p.in_fd, POLLIN, 0};
    if (poll(&entry, 1, remaining_ms) < 0 && errno != EINTR) return 0;
  }
}

bool FossilTransmitNoWait(std::uint16_t, std::uint8_t c) {
  if (!fossil_port.open) return false;
  return FossilQueue(&c, 1) == 1;
}

std::size_t FossilWriteBlock(std::uint16_t, const std::uint8_t* data, std::size_t count) {
  if (!fossil_port.open) return 0;
  return FossilQueue(data, count);
}

void FossilFlowControl(std::uint16_t, std::uint8_t mask) {
  fossil_flow_mask = mask;
  FossilPort& p = fossil_port;
  if (!p.open || p.config.kind != FossilKind::kDevice) return;
  termios settings{};
  if (tcgetattr(p.in_fd, &settings) != 0) return;
  FossilApplyLineControl(settings);
  tcsetattr(p.in_fd, TCSANOW, &settings);
}

bool FossilDrain(int stall_ms) {
  FossilPort& p = fossil_port;
  if (!p.open) return true;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(stall_ms > 0 ? stall_ms : 0);
  for (;;) {
    const std::size_t before = FossilTxPending();
    FossilCheckLine();
    if (!p.line_refused) FossilWriteOut();
    if (FossilTxPending() == 0) return true;
    if (FossilTxPending() < before) deadline = SteadyClock::now() + std::chrono::milliseconds(stall_ms);
    int remaining_ms = MsLeftUntil(deadline);
    if (remaining_ms == 0 || SignalBreakPending()) return false;
    std::array<pollfd, 2> entries{pollfd{p.out_fd, POLLOUT, 0}, pollfd{SignalWakeFd(), POLLIN, 0}};
    if (poll(entries.data(), entries.size(), remaining_ms) < 0 && errno != EINTR) return false;
    if (entries[0].revents) p.line_refused = false;
    if (entries[1].revents) SignalDrainWake();
  }
}

bool FossilService() {
  FossilPort& p = fossil_port;
  if (!p.open) return false;
  FossilServiceStep();
  if (!p.rx.empty()) return true;
  if (p.input_ended && !p.loss_reported) {
    p.loss_reported = true;
    return true;
  }
  return false;
}

std::size_t FossilLineQueued() {
  const FossilPort& p = fossil_port;
  if (!p.open || p.output_dead) return 0;
  return FossilTxPending() + FossilKernelQueued();
}

std::uint64_t FossilWriteCalls() { return fossil_write_calls; }

int FossilInputFd() {
  const FossilPort& p = fossil_port;
  return p.open && !p.input_ended && p.rx.size() < kFossilRxBufferSize ? p.in_fd : -1;
}

bool FossilWantsWrite() { return fossil_port.open && FossilTxPending() > 0; }

int FossilOutputFd() { return fossil_port.open && !fossil_port.output_dead ? fossil_port.out_fd : -1; }

void FossilOutputReady() { fossil_port.line_refused = false; }

void FossilAbandonOutput() {
  if (fossil_port.open) FossilDiscardOutput();
}

void FossilShutdown() {
  if (!fossil_port.open) return;
  FossilDrain(kFossilShutdownStallMs);
  FossilRestoreLine();
  fossil_port = FossilPort{};
}

bool FossilUsesStdio() {
  if (fossil_port.open) return fossil_port.config.kind == FossilKind::kStdio;
  const std::optional<FossilConfig>& config = chosen_config;
  return config && config->kind == FossilKind::kStdio;
}

void FossilSetConfig(std::optional<FossilConfig> config) { chosen_config = std::move(config); }

std::string FossilOpenProblem() { return open_problem; }

void FossilResetForTests() {
  if (fossil_port.open) FossilRestoreLine();
  fossil_port = FossilPort{};
  fossil_flow_mask = 0;
  open_problem.clear();
}

void FossilSetModemStatusReadForTests(FossilModemStatusRead read) {
  fossil_modem_status = read != nullptr ? read : FossilSystemModemStatus;
}
