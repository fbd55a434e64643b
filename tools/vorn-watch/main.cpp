// Shows a running call's sysop screen (the caller's screen and the status
// line) on this terminal, from the door's watch socket, and takes the
// sysop's keys there as the door's own console does (or, read-only, none).
// Ctrl-] (or the detach key chosen) leaves the call running. --list lists
// the running calls and who watches each.
//
//   vorn-watch [--dir DIR] [--read-only] [--detach-key KEY] [NODE]
//   vorn-watch [--dir DIR] --list [NODE]

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos/ascii.h"
#include "platform/process/clock.h"
#include "platform/console/console.h"
#include "platform/dos/cp437.h"
#include "platform/process/process.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"
#include "platform/watch/watch_client.h"
#include "platform/watch/watch_protocol.h"
#include "platform/watch/watch_server.h"
#include "shared/door_dir.h"
#include "shared/info_options.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNoCall = 1;
constexpr int kExitTerminal = 2;
constexpr const char* kProgram = "vorn-watch";
// Ctrl-]: the key that leaves the call, as telnet has it.
constexpr std::uint8_t kDefaultDetachKey = 0x1D;
constexpr std::uint8_t kControlBit = 0x40;
constexpr int kHelloWaitMs = 3000;
constexpr int kListHelloWaitMs = 3000;
// The loop looks at the terminal's size at least this often.
constexpr int kIdleWakeMs = 500;
constexpr int kHighestNode = 65535;
// How long the read-only reminder shows.
constexpr std::uint64_t kReadOnlyNoticeMs = 5000;

constexpr char kSynopsis[] = "vorn-watch [--dir DIR] [--read-only] [--detach-key KEY] [--list] [NODE]";
constexpr char kUsage[] =
    "Usage: vorn-watch [--dir DIR] [--read-only] [--detach-key KEY] [NODE]\n"
    "       vorn-watch [--dir DIR] --list [NODE]\n"
    "Shows the sysop's screen of the call running on NODE (the caller's screen and\n"
    "the status line) on this terminal and takes the sysop's keys as the door's own\n"
    "screen does: F1-F3 the status line's pages, F10 hides it, Alt-D the display\n"
    "of the call, Ctrl-C ends the call (exit code 255), typing goes into the\n"
    "caller's answer. Ctrl-] leaves the call running and ends vorn-watch.\n"
    "Without NODE: the only call running; with several, they are listed.\n"
    "\n"
    "  --dir DIR         the door directory (default: VORN_DIR, else this program's\n"
    "                    own directory), where the door publishes watch/node<N>\n"
    "  -r, --read-only   the screen only: no key reaches the call\n"
    "  --detach-key KEY  the control key that leaves the call (^X or C-x), not Ctrl-]\n"
    "  --list            the running calls (or NODE's) and who watches each\n"
    "  --help            show this text\n"
    "  --version         show the release\n"
    "\n"
    "Exit codes: 0 the call ended or vorn-watch left it, 1 no such call, not\n"
    "allowed, several calls or the door went away, 2 an unusable terminal,\n"
    "64 a usage error. See vorn-watch(1).\n";

struct Options {
  std::string door_dir;
  std::optional<int> node;
  bool read_only = false;
  bool list = false;
  std::uint8_t detach_key = kDefaultDetachKey;
};

void Complain(const std::string& text) { ProcessErrorText(std::string(kProgram) + ": " + text + "\n"); }

std::optional<int> ParseNode(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int node = std::stoi(text);
  if (node > kHighestNode) return std::nullopt;
  return node;
}

// A control key as ^X, C-x or Ctrl-X; nullopt for anything else.
std::optional<std::uint8_t> ParseControlKey(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t prefix = 0;
  for (const char* form : {"^", "c-", "ctrl-", "ctrl+"}) {
    const std::string_view start(form);
    if (lower.substr(0, start.size()) == start) prefix = start.size();
  }
  if (prefix == 0 || text.size() != prefix + 1) return std::nullopt;
  const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[prefix])));
  if (c < '@' || c > '_') return std::nullopt;
  return static_cast<std::uint8_t>(c ^ kControlBit);
}

// How the terminal shows a control key: ^X.
std::string ControlKeyName(std::uint8_t key) {
  return std::string("^") + static_cast<char>(key ^ kControlBit);
}

// A control key the call needs (Backspace, Tab, Enter, Escape) or that is
// no key (NUL) cannot leave it.
bool KeyOfTheCall(std::uint8_t key) {
  return key == 0 || key == kBackspace || key == '\t' || key == kLineFeed || key == kCarriageReturn || key == kEscape;
}

// The options, or nullopt after a usage error was named.
std::optional<Options> ParseCommandLine(int argc, char** argv) {
  Options options;
  std::optional<std::string> dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" || arg == "--detach-key") {
      if (i + 1 >= argc) {
        RefuseCommandLine(kProgram, arg + " wants a value", kSynopsis);
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (arg == "--dir") {
        dir = value;
        continue;
      }
      const std::optional<std::uint8_t> key = ParseControlKey(value);
      if (!key) {
        RefuseCommandLine(kProgram, "--detach-key wants a control key such as ^] or C-b, not \"" + value + "\"",
                          kSynopsis);
        return std::nullopt;
      }
      if (KeyOfTheCall(*key)) {
        RefuseCommandLine(kProgram, ControlKeyName(*key) + " cannot be the detach key: the call needs it", kSynopsis);
        return std::nullopt;
      }
      options.detach_key = *key;
    } else if (arg == "--read-only" || arg == "-r") {
      options.read_only = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (!arg.empty() && arg[0] == '-') {
      RefuseCommandLine(kProgram, "unknown option " + arg, kSynopsis);
      return std::nullopt;
    } else if (!options.node) {
      options.node = ParseNode(arg);
      if (!options.node) {
        RefuseCommandLine(kProgram, "the node is a number from 0 to 65535, not \"" + arg + "\"", kSynopsis);
        return std::nullopt;
      }
    } else {
      RefuseCommandLine(kProgram, "one node at a time", kSynopsis);
      return std::nullopt;
    }
  }
  if (dir) {
    options.door_dir = *dir;
  } else {
    options.door_dir = DoorDirFromEnvironment();
    if (options.door_dir.empty()) {
      const std::string program = ProcessExecutablePath(argv[0]);
      const std::size_t slash = program.rfind('/');
      options.door_dir = slash == std::string::npos ? "." : program.substr(0, slash);
    }
  }
  return options;
}

bool LocaleSaysUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value = ProcessEnvironmentText(name);
    if (value.empty()) continue;
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value.find("utf-8") != std::string::npos || value.find("utf8") != std::string::npos;
  }
  return false;
}

// A caller's name as the terminal may show it: no control characters.
std::string PrintableName(const std::string& cp437) {
  const bool utf8 = LocaleSaysUtf8();
  std::string text;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else if (byte >= 0x80 && utf8) {
      AppendUtf8(text, Cp437ToUnicode(byte));
    } else {
      text += '?';
    }
  }
  return text;
}

// The door directory's watch directory, as the door makes it.
std::string WatchDirOf(const std::string& door_dir) {
  return std::filesystem::path(WatchSocketPath(door_dir, 0)).parent_path().string();
}

// A connection to a node's call, its hello read. nullopt after the reason was named.
struct Attached {
  int fd = -1;
  WatchHello hello;
  WatchDecoder decoder;
  std::vector<WatchMessage> early;  // what came with the hello
};

std::optional<Attached> Attach(const std::string& door_dir, int node, int wait_ms, bool quiet) {
  const std::string path = WatchSocketPath(door_dir, node);
  WatchConnection connection = WatchConnect(path);
  if (connection.status != WatchConnectStatus::kConnected) {
    if (quiet) return std::nullopt;
    if (connection.status == WatchConnectStatus::kNoCall) {
      Complain("no call is running on node " + std::to_string(node) + " (nothing listens on " + path + ")");
    } else if (connection.status == WatchConnectStatus::kDenied) {
      Complain("not allowed to watch node " + std::to_string(node) + ": " + path +
               " is for the door's user and group only (" + connection.problem + ")");
    } else {
      Complain("cannot reach " + path + ": " + connection.problem);
    }
    return std::nullopt;
  }
  Attached attached;
  attached.fd = connection.fd;
  attached.decoder.from = WatchPeer::kDoor;
  std::vector<WatchMessage> messages;
  while (messages.empty()) {
    const WatchReadStatus status = WatchRead(attached.fd, wait_ms, attached.decoder, messages);
    if (status == WatchReadStatus::kData) continue;
    WatchDisconnect(attached.fd);
    if (!quiet) Complain("the door on node " + std::to_string(node) + " did not answer");
    return std::nullopt;
  }
  if (messages.front().type == WatchMessageType::kRefused) {
    WatchDisconnect(attached.fd);
    if (!quiet) {
      Complain("the door on node " + std::to_string(node) + " refused: " + PrintableName(messages.front().payload));
    }
    return std::nullopt;
  }
  if (messages.front().type != WatchMessageType::kHello ||
      WatchReadHello(messages.front().payload).version != kWatchProtocolVersion) {
    WatchDisconnect(attached.fd);
    if (!quiet) Complain("the door on node " + std::to_string(node) + " speaks another version of vorn-watch's messages");
    return std::nullopt;
  }
  attached.hello = WatchReadHello(messages.front().payload);
  attached.early.assign(messages.begin() + 1, messages.end());
  return attached;
}

struct Call {
  int node = 0;
  std::string caller;
  std::optional<std::vector<WatchWatcherEntry>> watchers;  // when asked for and given
};

// The list of a call's watchers, asked of an attached door; nullopt when
// it did not give it in time.
std::optional<std::vector<WatchWatcherEntry>> AskWatchers(Attached& attached) {
  std::string join;
  WatchAppendJoin(join, kWatchJoinList);
  if (!WatchSend(attached.fd, join)) return std::nullopt;
  std::vector<WatchMessage> messages = attached.early;
  const std::uint64_t give_up_ms = MonotonicMs() + kListHelloWaitMs;
  for (;;) {
    for (const WatchMessage& message : messages) {
      if (message.type == WatchMessageType::kWatchers) return WatchReadWatchers(message.payload);
    }
    messages.clear();
    const std::uint64_t now_ms = MonotonicMs();
    if (now_ms >= give_up_ms) return std::nullopt;
    const WatchReadStatus status =
        WatchRead(attached.fd, static_cast<int>(give_up_ms - now_ms), attached.decoder, messages);
    if (status == WatchReadStatus::kClosed || status == WatchReadStatus::kMalformed) return std::nullopt;
  }
}

// The calls running in the door directory (only `node`'s when given), with
// their watchers when asked.
std::vector<Call> RunningCalls(const std::string& door_dir, std::optional<int> node, bool with_watchers) {
  std::vector<Call> calls;
  for (int published : WatchPublishedNodes(door_dir)) {
    if (node && published != *node) continue;
    std::optional<Attached> attached = Attach(door_dir, published, kListHelloWaitMs, true);
    if (!attached) continue;
    Call call{published, attached->hello.caller_name, std::nullopt};
    if (with_watchers) call.watchers = AskWatchers(*attached);
    calls.push_back(call);
    WatchDisconnect(attached->fd);
  }
  return calls;
}

std::string TimeOfDayText(std::int64_t since_s) {
  const std::time_t when = static_cast<std::time_t>(since_s);
  std::tm local{};
  char text[16] = "?";
  if (localtime_r(&when, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string CallsText(const std::string& door_dir, const std::vector<Call>& calls) {
  std::string text = "Calls running in " + door_dir + ":\n";
  for (const Call& call : calls) {
    text += "  node " + std::to_string(call.node) + "  " + PrintableName(call.caller) + "\n";
    if (!call.watchers) continue;
    if (call.watchers->empty()) text += "    no watchers\n";
    for (const WatchWatcherEntry& watcher : *call.watchers) {
      std::string user = PrintableName(watcher.user);
      if (user.size() < 12) user.resize(12, ' ');
      text += "    " + user + (watcher.read_only ? "  read-only " : "  with keys ") + "  since " +
              TimeOfDayText(watcher.since_s) + "\n";
    }
  }
  return text;
}

// A door directory that is not there is named as such, not as "no call".
bool DoorDirThere(const std::string& door_dir) {
  std::error_code error;
  if (std::filesystem::is_directory(door_dir, error)) return true;
  Complain("the door directory " + door_dir + " does not exist (--dir or VORN_DIR name it)");
  return false;
}

void ComplainNoCallIn(const std::string& door_dir) {
  Complain("no call is running in " + door_dir + " (no door publishes in " + WatchDirOf(door_dir) +
           "; is that the door's directory? --dir or VORN_DIR name it)");
}

// vorn-watch --list [NODE].
int ListCalls(const Options& options) {
  const std::vector<Call> calls = RunningCalls(options.door_dir, options.node, true);
  if (calls.empty() && options.node) {
    Complain("no call is running on node " + std::to_string(*options.node) + " (nothing listens on " +
             WatchSocketPath(options.door_dir, *options.node) + ")");
    const std::vector<Call> others = RunningCalls(options.door_dir, std::nullopt, true);
    if (!others.empty()) std::cout << CallsText(options.door_dir, others) << std::flush;
    return kExitNoCall;
  }
  if (calls.empty()) {
    ComplainNoCallIn(options.door_dir);
    return kExitNoCall;
  }
  std::cout << CallsText(options.door_dir, calls) << std::flush;
  return kExitDone;
}

// The node to watch when none was named: the only call running.
std::optional<int> OnlyCall(const std::string& door_dir) {
  const std::vector<Call> calls = RunningCalls(door_dir, std::nullopt, false);
  if (calls.empty()) {
    ComplainNoCallIn(door_dir);
    return std::nullopt;
  }
  if (calls.size() == 1) return calls.front().node;
  std::cout << CallsText(door_dir, calls) << "Name the node to watch: vorn-watch NODE\n" << std::flush;
  return std::nullopt;
}

// Puts a door message on the screen memory the console draws. True for the end.
bool Apply(const WatchMessage& message, int& exit_code) {
  switch (message.type) {
    case WatchMessageType::kRow: {
      const int row = static_cast<std::uint8_t>(message.payload[0]);
      std::copy(message.payload.begin() + 1, message.payload.end(),
                VideoBase() + static_cast<std::size_t>(row) * kWatchRowBytes);
      ScreenMarkChanged();
      return false;
    }
    case WatchMessageType::kCursor:
      ScreenGotoXY(static_cast<std::uint8_t>(message.payload[0]), static_cast<std::uint8_t>(message.payload[1]));
      return false;
    case WatchMessageType::kRing:
      ScreenWriteChar(kBell);
      return false;
    case WatchMessageType::kNotice:
      ConsoleShowNotice(message.payload, kWatchNoticeMs);
      return false;
    case WatchMessageType::kEnd:
      exit_code = WatchReadExitCode(message.payload);
      return true;
    default:
      return false;
  }
}

void ReportUnusableTerminal() {
  const ConsoleHeadlessReason reason = ConsoleWhyHeadless();
  switch (reason.refusal) {
    case ConsoleRefusal::kCannotAddressCursor:
      Complain("the terminal type \"" + reason.terminal_type + "\" is unknown or cannot place the cursor (set TERM)");
      break;
    case ConsoleRefusal::kTooSmall:
      Complain("the terminal is " + std::to_string(reason.found_columns) + " x " + std::to_string(reason.found_rows) +
               ", smaller than 80 x 24");
      break;
    case ConsoleRefusal::kNoTerminal:
    case ConsoleRefusal::kNone:
      Complain("standard input and output must be a terminal");
      break;
  }
}

enum class WatchEnd { kCallEnded, kDetached, kDoorGone };

// Draws the door's screen and sends the sysop's keys (none when read-only)
// until the call ends, the sysop leaves or the door goes away.
WatchEnd WatchCall(Attached& attached, const Options& options, int& exit_code) {
  const std::string read_only_notice =
      "vorn-watch: read-only, no key reaches the call; " + ControlKeyName(options.detach_key) + " leaves";
  if (options.read_only) ConsoleShowNotice(read_only_notice, kReadOnlyNoticeMs);
  for (const WatchMessage& message : attached.early) {
    if (Apply(message, exit_code)) return WatchEnd::kCallEnded;
  }
  for (;;) {
    ConsoleRefresh();
    const WatchReady ready = WatchWaitInput(attached.fd, ConsoleInputFd(), SignalWakeFd(), kIdleWakeMs);
    if (ready.signal) {
      SignalDrainWake();
      if (SignalBreakPending() || SignalHangupPending()) return WatchEnd::kDetached;
    }
    if (ready.socket) {
      std::vector<WatchMessage> messages;
      const WatchReadStatus status = WatchRead(attached.fd, 0, attached.decoder, messages);
      for (const WatchMessage& message : messages) {
        if (Apply(message, exit_code)) return WatchEnd::kCallEnded;
      }
      if (status == WatchReadStatus::kClosed || status == WatchReadStatus::kMalformed) return WatchEnd::kDoorGone;
    }
    while (ConsoleKeyPressed()) {
      std::uint8_t key[2] = {ConsoleReadKey(), 0};
      int count = 1;
      if (key[0] == 0) {
        key[1] = ConsoleReadKey();
        count = 2;
      }
      if (options.read_only) {
        ConsoleShowNotice(read_only_notice, kReadOnlyNoticeMs);
        continue;
      }
      std::string out;
      WatchAppendKey(out, key, count);
      if (!WatchSend(attached.fd, out)) return WatchEnd::kDoorGone;
    }
    if (ConsoleDetachRequested() || ConsoleHungUp()) return WatchEnd::kDetached;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, kProgram, kUsage)) return kExitDone;
  std::optional<Options> options = ParseCommandLine(argc, argv);
  if (!options) return kExitUsage;
  if (!DoorDirThere(options->door_dir)) return kExitNoCall;
  if (options->list) return ListCalls(*options);
  std::optional<int> node = options->node;
  if (!node) node = OnlyCall(options->door_dir);
  if (!node) return kExitNoCall;
  std::optional<Attached> attached = Attach(options->door_dir, *node, kHelloWaitMs, false);
  if (!attached) {
    // With no call on the node named, the calls that do run.
    const WatchConnection probe = WatchConnect(WatchSocketPath(options->door_dir, *node));
    WatchDisconnect(probe.fd);
    if (probe.status == WatchConnectStatus::kNoCall) {
      const std::vector<Call> others = RunningCalls(options->door_dir, std::nullopt, false);
      if (!others.empty()) std::cout << CallsText(options->door_dir, others) << std::flush;
    }
    return kExitNoCall;
  }
  std::string join;
  WatchAppendJoin(join, options->read_only ? kWatchJoinReadOnly : 0);
  if (!WatchSend(attached->fd, join)) {
    Complain("the door on node " + std::to_string(*node) + " went away");
    WatchDisconnect(attached->fd);
    return kExitNoCall;
  }

  ConsoleOptions console = ConsoleOptionsFromEnvironment();
  // This program's own terminal, whatever the door's console settings say.
  console.local_console.clear();
  console.terminal_type = ProcessEnvironmentText("TERM");
  console.stdio_is_port = false;
  console.ctrl_c_breaks = false;  // Ctrl-C is the sysop's key for the door
  // The detach key, typed; pasted it is a key like the others.
  console.bracketed_paste = true;
  console.detach_key = options->detach_key;
  SignalsInstall();
  ConsoleOpen(console);
  if (ConsoleIsHeadless()) {
    ReportUnusableTerminal();
    ConsoleClose();
    WatchDisconnect(attached->fd);
    return kExitTerminal;
  }
  int exit_code = 0;
  const WatchEnd end = WatchCall(*attached, *options, exit_code);
  ConsoleClose();
  WatchDisconnect(attached->fd);
  const std::string on_node = "node " + std::to_string(*node);
  switch (end) {
    case WatchEnd::kCallEnded:
      std::cout << kProgram << ": the call on " << on_node << " has ended (exit code " << exit_code << ").\n";
      return kExitDone;
    case WatchEnd::kDetached:
      std::cout << kProgram << ": left the call on " << on_node << "; it goes on.\n";
      return kExitDone;
    case WatchEnd::kDoorGone:
      Complain("the door on " + on_node + " went away without ending the call");
      return kExitNoCall;
  }
  return kExitDone;
}
