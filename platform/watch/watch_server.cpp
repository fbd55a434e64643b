#include "platform/watch/watch_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/console_keys.h"
#include "platform/console/screen.h"
#include "platform/watch/watch_protocol.h"

static_assert(static_cast<std::size_t>(kWatchMaxWatchers) <= kWatchMaxListed, "every watcher fits the list");

namespace {

constexpr mode_t kDirMode = 0770;
constexpr mode_t kSocketMode = 0660;
constexpr int kListenBacklog = 4;
// The kernel's buffer for a watcher: room for a few whole screens, so a
// watcher that reads on gets each change in one piece, and one that stops
// holds only a few stale screens before it is sent nothing more.
constexpr int kWatcherSendBuffer = 16 * 1024;
constexpr std::size_t kKeyReadBytes = 64;

struct Watcher {
  int fd = -1;
  std::string user;      // its user's name (or number), for notices and the list
  std::int64_t since_s = 0;
  bool joined = false;   // it said how it watches (or typed): its coming was told
  bool read_only = false;
  bool list_only = false;  // it asked for the list and watches nothing
  std::array<std::uint8_t, kScreenBytes> sent{};  // the cells as the watcher was last sent them
  bool sent_valid = false;
  int sent_column = 0;
  int sent_row = 0;
  unsigned sent_bells = 0;
  std::uint64_t sent_changes = 0;
  std::string out;  // encoded and not yet taken by the socket
  std::size_t out_at = 0;
  WatchDecoder in{WatchPeer::kWatcher, "", false};
};

struct Server {
  int listen_fd = -1;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  int node = 0;
  std::string caller_name;
  std::array<Watcher, kWatchMaxWatchers> watchers;
  int watcher_count = 0;
};

Server server;

std::string ErrnoText(int error) { return std::strerror(error); }

std::string WatchDirOf(const std::string& socket_path) { return socket_path.substr(0, socket_path.rfind('/')); }

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket at the path that no door listens on any more.
bool WatchSocketIsStale(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const int connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(probe);
  return connected != 0 && error == ECONNREFUSED;
}

// The watch directory, made for the door's user and group only.
bool WatchMakeDirectory(const std::string& dir, std::string& problem) {
  if (mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) {
    problem = "cannot make " + dir + ": " + ErrnoText(errno);
    return false;
  }
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    problem = dir + " is not a directory";
    return false;
  }
  // The umask may have taken the group's bits; a directory of another user is left as it is.
  if (info.st_uid == geteuid() && (info.st_mode & 07777) != kDirMode) chmod(dir.c_str(), kDirMode);
  return true;
}

// The peer is the door's user, in its group, or root; `uid` is its user.
bool WatchPeerAllowed(int fd, uid_t& uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  uid = credentials.uid;
  if (credentials.uid == 0 || credentials.uid == geteuid() || credentials.gid == getegid()) return true;
  // The peer's supplementary groups as they were when it connected.
  std::array<gid_t, 256> groups{};
  socklen_t groups_length = sizeof groups;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &groups_length) != 0) return false;
  const std::size_t count = groups_length / sizeof(gid_t);
  return std::find(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(count), getegid()) !=
         groups.begin() + static_cast<std::ptrdiff_t>(count);
}

// A user's login name, or its number when it has none.
std::string WatchUserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 1024> buffer{};
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return std::string(found->pw_name).substr(0, kWatchMaxUserBytes);
  }
  return std::to_string(uid);
}

// A watcher that has not taken this much is sent no notices (it gets the
// screen again when it reads).
constexpr std::size_t kNoticeBacklogBytes = 4096;

// Tells the console and every other watcher; the caller never.
void WatchNotice(const Watcher& about, const std::string& text) {
  const std::string shown = WatchNoticeText(text);
  ConsoleShowNotice(shown, kWatchNoticeMs);
  for (Watcher& other : server.watchers) {
    if (other.fd < 0 || &other == &about || !other.joined || other.list_only) continue;
    if (other.out.size() - other.out_at > kNoticeBacklogBytes) continue;
    WatchAppendNotice(other.out, shown);
  }
}

void WatcherDrop(Watcher& watcher) {
  if (watcher.fd >= 0) {
    close(watcher.fd);
    --server.watcher_count;
  }
  watcher = Watcher{};
}

bool WatcherHasOutput(const Watcher& watcher) { return watcher.out_at < watcher.out.size(); }

// A watcher goes during the call: the others and the console are told.
void WatcherLeave(Watcher& watcher) {
  const bool told = watcher.joined && !watcher.list_only;
  const std::string text = "vorn-watch: " + watcher.user + " stopped watching";
  WatcherDrop(watcher);
  if (told) WatchNotice(watcher, text);
}

// The watcher says how it watches (or typed before saying): its coming is told.
void WatcherJoin(Watcher& watcher, std::uint8_t flags) {
  if (watcher.joined || watcher.list_only) return;
  if ((flags & kWatchJoinList) != 0) {
    watcher.list_only = true;
    std::vector<WatchWatcherEntry> entries;
    for (const Watcher& other : server.watchers) {
      if (other.fd < 0 || other.list_only) continue;
      entries.push_back(WatchWatcherEntry{other.read_only, other.since_s, other.user});
    }
    WatchAppendWatchers(watcher.out, entries);
    return;
  }
  watcher.joined = true;
  watcher.read_only = (flags & kWatchJoinReadOnly) != 0;
  WatchNotice(watcher, "vorn-watch: " + watcher.user + " watches" + (watcher.read_only ? " (read-only)" : ""));
}

// Writes what the socket takes now. False when the watcher has gone.
bool WatcherFlush(Watcher& watcher) {
  while (WatcherHasOutput(watcher)) {
    const ssize_t sent = send(watcher.fd, watcher.out.data() + watcher.out_at, watcher.out.size() - watcher.out_at,
                              MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    watcher.out_at += static_cast<std::size_t>(sent);
  }
  watcher.out.clear();
  watcher.out_at = 0;
  return true;
}

// Encodes what changed since the watcher was last sent the screen.
void WatcherEncodeChanges(Watcher& watcher) {
  const std::uint8_t* cells = VideoBase();
  for (int row = 0; row < kScreenRows; ++row) {
    const std::size_t offset = static_cast<std::size_t>(row) * kWatchRowBytes;
    if (watcher.sent_valid && std::memcmp(watcher.sent.data() + offset, cells + offset, kWatchRowBytes) == 0) {
      continue;
    }
    WatchAppendRow(watcher.out, row, cells + offset);
    std::memcpy(watcher.sent.data() + offset, cells + offset, kWatchRowBytes);
  }
  if (!watcher.sent_valid || watcher.sent_column != ScreenWhereX() || watcher.sent_row != ScreenWhereY()) {
    WatchAppendCursor(watcher.out, ScreenWhereX(), ScreenWhereY());
    watcher.sent_column = ScreenWhereX();
    watcher.sent_row = ScreenWhereY();
  }
  if (watcher.sent_valid && watcher.sent_bells != ScreenBellCount()) {
    WatchAppendMessage(watcher.out, WatchMessageType::kRing, "");
  }
  watcher.sent_bells = ScreenBellCount();
  watcher.sent_changes = ScreenChangeCount();
  watcher.sent_valid = true;
}

// Sends the watcher the screen as it is now, once it has taken what it had.
void WatcherPublish(Watcher& watcher) {
  if (watcher.fd < 0) return;
  if (!WatcherFlush(watcher)) {
    WatcherLeave(watcher);
    return;
  }
  if (WatcherHasOutput(watcher)) return;  // still taking the last screen
  if (watcher.list_only) return;          // it was sent the list, not the screen
  if (watcher.sent_valid && watcher.sent_changes == ScreenChangeCount() && watcher.sent_bells == ScreenBellCount()) {
    return;
  }
  WatcherEncodeChanges(watcher);
  if (!WatcherFlush(watcher)) WatcherLeave(watcher);
}

// Refuses a connection with its reason; it is not waited for.
void WatchRefuse(int fd, std::string_view reason) {
  std::string out;
  WatchAppendMessage(out, WatchMessageType::kRefused, reason);
  ssize_t ignored = send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
  close(fd);
}

// Takes the watchers that are waiting to be let in.
void WatchAccept() {
  if (server.listen_fd < 0) return;
  for (;;) {
    const int fd = accept4(server.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting, or one that left again
    }
    uid_t uid = 0;
    if (!WatchPeerAllowed(fd, uid)) {
      WatchRefuse(fd, "only the door's user, its group and root may watch");
      continue;
    }
    auto free_slot = std::find_if(server.watchers.begin(), server.watchers.end(),
                                  [](const Watcher& watcher) { return watcher.fd < 0; });
    if (free_slot == server.watchers.end()) {
      WatchRefuse(fd, "too many watchers on this call");
      continue;
    }
    int buffer = kWatcherSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    *free_slot = Watcher{};
    free_slot->fd = fd;
    free_slot->user = WatchUserName(uid);
    free_slot->since_s = static_cast<std::int64_t>(time(nullptr));
    ++server.watcher_count;
    WatchAppendHello(free_slot->out, server.node, server.caller_name);
    WatcherPublish(*free_slot);
  }
}

// Reads a watcher's keys into the console's queue. False when the watcher
// has gone or sent something that is not a key.
bool WatcherReadKeys(Watcher& watcher, bool& queued) {
  char buffer[kKeyReadBytes];
  const ssize_t got = recv(watcher.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) return false;
  std::vector<WatchMessage> messages;
  if (!WatchDecoderFeed(watcher.in, std::string_view(buffer, static_cast<std::size_t>(got)), messages)) return false;
  std::vector<ConsoleKeyBytes> keys;
  for (const WatchMessage& message : messages) {
    if (message.type == WatchMessageType::kJoin) {
      WatcherJoin(watcher, static_cast<std::uint8_t>(message.payload[0]));
      continue;
    }
    // A watcher that types before it says how it watches watches with keys.
    WatcherJoin(watcher, 0);
    if (watcher.read_only || watcher.list_only) continue;
    ConsoleKeyBytes key;
    key.count = static_cast<int>(message.payload.size());
    for (int i = 0; i < key.count; ++i) key.bytes[i] = static_cast<std::uint8_t>(message.payload[i]);
    keys.push_back(key);
  }
  if (!keys.empty()) {
    ConsoleQueueKeys(keys);
    queued = true;
  }
  return true;
}

}  // namespace

std::string WatchSocketPath(const std::string& door_dir, int node) {
  std::string dir = door_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + kWatchDirName + "/node" + std::to_string(node);
}

WatchOpenResult WatchServerOpen(const std::string& door_dir, int node, const std::string& caller_name) {
  WatchServerClose(0);
  WatchOpenResult result;
  result.path = WatchSocketPath(door_dir, node);
  const std::string dir = WatchDirOf(result.path);
  if (!WatchMakeDirectory(dir, result.problem)) return result;
  sockaddr_un address{};
  if (!FillAddress(result.path, address)) {
    result.problem = "the path " + result.path + " is too long for a socket";
    return result;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.problem = "cannot make a socket: " + ErrnoText(errno);
    return result;
  }
  // The socket is made with the door's user and group bits only.
  const mode_t old_mask = umask(0777 & ~kSocketMode);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  // Another door's end removed the empty directory a moment ago.
  if (bound != 0 && error == ENOENT && WatchMakeDirectory(dir, result.problem)) {
    bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    error = errno;
  }
  if (bound != 0 && error == EADDRINUSE) {
    struct stat info {};
    if (lstat(result.path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
      umask(old_mask);
      close(fd);
      result.status = WatchOpenStatus::kNotSocket;
      result.problem = result.path + " is there and is not a socket";
      return result;
    }
    if (!WatchSocketIsStale(address)) {
      umask(old_mask);
      close(fd);
      result.status = WatchOpenStatus::kInUse;
      result.problem = "another door publishes node " + std::to_string(node) + " on " + result.path;
      return result;
    }
    unlink(result.path.c_str());
    bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    error = errno;
  }
  umask(old_mask);
  if (bound != 0 || listen(fd, kListenBacklog) != 0) {
    if (bound == 0) error = errno;
    close(fd);
    result.problem = "cannot listen on " + result.path + ": " + ErrnoText(error);
    return result;
  }
  chmod(result.path.c_str(), kSocketMode);
  struct stat info {};
  if (stat(result.path.c_str(), &info) == 0) {
    server.device = info.st_dev;
    server.inode = info.st_ino;
  }
  server.listen_fd = fd;
  server.path = result.path;
  server.node = node;
  server.caller_name = caller_name;
  result.status = WatchOpenStatus::kOpen;
  return result;
}

void WatchServerPublish() {
  if (server.listen_fd < 0) return;
  WatchAccept();
  for (Watcher& watcher : server.watchers) WatcherPublish(watcher);
}

bool WatchServerListening() { return server.listen_fd >= 0; }

int WatchServerWatcherCount() { return server.watcher_count; }

int WatchServerPollEntries(pollfd* entries, bool take_keys) {
  if (server.listen_fd < 0) return 0;
  int count = 0;
  entries[count++] = pollfd{server.listen_fd, POLLIN, 0};
  for (const Watcher& watcher : server.watchers) {
    if (watcher.fd < 0) continue;
    short events = take_keys ? POLLIN : 0;
    if (WatcherHasOutput(watcher)) events |= POLLOUT;
    entries[count++] = pollfd{watcher.fd, events, 0};
  }
  return count;
}

bool WatchServerServe(const pollfd* entries, int count) {
  bool queued = false;
  for (int i = 0; i < count; ++i) {
    const pollfd& entry = entries[i];
    if (entry.revents == 0) continue;
    if (entry.fd == server.listen_fd) {
      WatchAccept();
      continue;
    }
    auto watcher = std::find_if(server.watchers.begin(), server.watchers.end(),
                                [&](const Watcher& w) { return w.fd >= 0 && w.fd == entry.fd; });
    if (watcher == server.watchers.end()) continue;
    if ((entry.revents & POLLIN) != 0 && !WatcherReadKeys(*watcher, queued)) {
      WatcherLeave(*watcher);
      continue;
    }
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0 ||
        ((entry.revents & POLLHUP) != 0 && (entry.revents & POLLIN) == 0)) {
      WatcherLeave(*watcher);
      continue;
    }
    // The list, or a notice, waits to be sent.
    if (WatcherHasOutput(*watcher) && !WatcherFlush(*watcher)) {
      WatcherLeave(*watcher);
      continue;
    }
    // It took what it had: now the screen as it is.
    if ((entry.revents & POLLOUT) != 0) WatcherPublish(*watcher);
  }
  return queued;
}

void WatchServerClose(int exit_code) {
  if (server.listen_fd < 0) return;
  for (Watcher& watcher : server.watchers) {
    if (watcher.fd < 0) continue;
    WatcherPublish(watcher);
    if (watcher.fd < 0) continue;
    if (!WatcherHasOutput(watcher)) {
      WatchAppendEnd(watcher.out, exit_code);
      WatcherFlush(watcher);
    }
    // Keys not read would make the close a reset, which could cost the
    // watcher the last screen.
    char buffer[kKeyReadBytes];
    while (recv(watcher.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    WatcherDrop(watcher);
  }
  close(server.listen_fd);
  // Removed only while it is still this door's socket.
  struct stat info {};
  if (stat(server.path.c_str(), &info) == 0 && info.st_dev == server.device && info.st_ino == server.inode) {
    unlink(server.path.c_str());
  }
  // The directory goes with the last door's socket; another door's keeps it.
  rmdir(WatchDirOf(server.path).c_str());
  server = Server{};
}
