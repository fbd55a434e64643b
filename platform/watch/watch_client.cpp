#include "platform/watch/watch_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/watch/watch_server.h"

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::string_view kNodePrefix = "node";

}  // namespace

WatchConnection WatchConnect(const std::string& path) {
  WatchConnection connection;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    connection.problem = "the path " + path + " is too long for a socket";
    return connection;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    connection.problem = std::strerror(errno);
    return connection;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    connection.problem = std::strerror(error);
    if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR) {
      connection.status = WatchConnectStatus::kNoCall;
    } else if (error == EACCES || error == EPERM) {
      connection.status = WatchConnectStatus::kDenied;
    }
    return connection;
  }
  connection.status = WatchConnectStatus::kConnected;
  connection.fd = fd;
  return connection;
}

void WatchDisconnect(int fd) {
  if (fd >= 0) close(fd);
}

std::vector<int> WatchPublishedNodes(const std::string& door_dir) {
  std::vector<int> nodes;
  const std::string socket_path = WatchSocketPath(door_dir, 0);
  const std::filesystem::path dir = std::filesystem::path(socket_path).parent_path();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kNodePrefix, 0) != 0) continue;
    const std::string digits = name.substr(kNodePrefix.size());
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code type_error;
    if (!entry.is_socket(type_error)) continue;
    nodes.push_back(std::stoi(digits));
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

WatchReadStatus WatchRead(int fd, int wait_ms, WatchDecoder& decoder, std::vector<WatchMessage>& messages) {
  pollfd watch{fd, POLLIN, 0};
  const int ready = poll(&watch, 1, wait_ms);
  if (ready <= 0) return WatchReadStatus::kNothing;
  char buffer[kReadChunk];
  const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return WatchReadStatus::kNothing;
    return WatchReadStatus::kClosed;
  }
  if (got == 0) return WatchReadStatus::kClosed;
  if (!WatchDecoderFeed(decoder, std::string_view(buffer, static_cast<std::size_t>(got)), messages)) {
    return WatchReadStatus::kMalformed;
  }
  return WatchReadStatus::kData;
}

bool WatchSend(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

WatchReady WatchWaitInput(int socket_fd, int keys_fd, int signal_fd, int timeout_ms) {
  pollfd entries[3] = {{socket_fd, POLLIN, 0}, {keys_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  WatchReady ready;
  if (poll(entries, 3, timeout_ms) <= 0) return ready;
  ready.socket = entries[0].revents != 0;
  ready.keys = entries[1].revents != 0;
  ready.signal = entries[2].revents != 0;
  return ready;
}
