// A watcher's end of the door's watch socket (watch_server.h), for
// vorn-watch: connecting to a node, the nodes published in a door
// directory, reading the door's messages and sending keys.
#pragma once

#include <string>
#include <vector>

#include "platform/watch/watch_protocol.h"

enum class WatchConnectStatus {
  kConnected,
  kNoCall,    // no socket, or one no door listens on
  kDenied,    // the directory or the socket is not ours to open
  kFailed,    // anything else; see the problem
};
struct WatchConnection {
  WatchConnectStatus status = WatchConnectStatus::kFailed;
  int fd = -1;
  std::string problem;
};
WatchConnection WatchConnect(const std::string& path);
void WatchDisconnect(int fd);

// The nodes with a socket in DOORDIR/watch, lowest first.
std::vector<int> WatchPublishedNodes(const std::string& door_dir);

enum class WatchReadStatus { kData, kNothing, kClosed, kMalformed };
// Reads what the door has sent within wait_ms (0: what is there now) and
// appends the messages it completes.
WatchReadStatus WatchRead(int fd, int wait_ms, WatchDecoder& decoder, std::vector<WatchMessage>& messages);

// Sends a watcher's message whole; false when the door has gone.
bool WatchSend(int fd, const std::string& bytes);

// Waits up to timeout_ms for any of the descriptors (-1 for none) to have
// input or a hang-up; returns which, in the order given.
struct WatchReady {
  bool socket = false;
  bool keys = false;
  bool signal = false;
};
WatchReady WatchWaitInput(int socket_fd, int keys_fd, int signal_fd, int timeout_ms);
