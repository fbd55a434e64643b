// The door's sysop screen for watchers (vorn-watch): a Unix socket per node
// in the door directory, watch/node<N> (the directory 0770, the socket
// 0660). A watcher whose peer credentials are not the door's user, its
// group or root is refused. Each watcher gets the whole screen when it
// attaches and then the rows that changed; its keys go into the console's
// key queue as the sysop's own, unless it joined read-only. When a watcher
// comes or goes, the console and the other watchers get a notice (never
// the caller: notices are not screen memory); a watcher may ask for the list
// of the call's watchers instead of watching.
//
// Never in the caller's way: everything is non-blocking and served from the
// door's own poll points (the console redraw, the blocking waits). A watcher
// that stops reading is sent nothing more until it has taken what it was
// given; then it gets the screen as it is by then, not what it missed. A
// watcher that sends anything but keys is dropped. With no watcher nothing
// is sent, and a new one is let in at the door's next wait.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>

inline constexpr int kWatchMaxWatchers = 8;
// How long a watcher's coming or going shows on the console.
inline constexpr std::uint64_t kWatchNoticeMs = 10000;
// Poll entries the server may add to a wait: the socket and each watcher.
inline constexpr int kWatchPollEntries = 1 + kWatchMaxWatchers;

inline constexpr const char* kWatchDirName = "watch";

// The socket's path for a node: DOORDIR/watch/node<N>.
std::string WatchSocketPath(const std::string& door_dir, int node);

enum class WatchOpenStatus {
  kOpen,      // listening
  kInUse,     // another door listens on this node's socket; it is left alone
  kNotSocket, // something that is not a socket has the name; it is left alone
  kFailed,    // the directory or the socket could not be made
};
struct WatchOpenResult {
  WatchOpenStatus status = WatchOpenStatus::kFailed;
  std::string path;     // the socket's path
  std::string problem;  // what went wrong, for the sysop (empty when open)
};

// Starts publishing the screen for `node`; `caller_name` is the hello's
// (code page 437). A socket left behind by a door that is gone is replaced.
WatchOpenResult WatchServerOpen(const std::string& door_dir, int node, const std::string& caller_name);

// Sends what changed to every watcher that has taken what it was sent, and
// looks for a new watcher. Cheap when nothing changed.
void WatchServerPublish();

// True while the socket is open (the door publishes).
bool WatchServerListening();
int WatchServerWatcherCount();

// Adds the server's poll entries to a wait (the socket; each watcher for
// its keys, unless `take_keys` is false, and for room to write when it has
// something waiting). Returns how many were added (at most kWatchPollEntries).
int WatchServerPollEntries(pollfd* entries, bool take_keys);
// Acts on those entries after the poll: takes new watchers, reads keys,
// writes on. True when a key was queued for the door.
bool WatchServerServe(const pollfd* entries, int count);

// The call has ended: the last screen and the end (with the exit code) to
// each watcher as far as it takes them now, then the socket is closed and
// removed. Safe to call when not open.
void WatchServerClose(int exit_code);
