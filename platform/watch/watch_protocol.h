// The messages between the door and vorn-watch on the door's watch socket.
// Each message is its type (one byte), the length of its payload (two
// bytes, little-endian) and the payload. The door sends the sysop's screen
// (a hello, then rows of cells, the cursor and the bell as they change, and
// the end of the call), notices of other watchers coming and going, and on
// request the list of its watchers; a watcher says once how it watches
// (with keys, read-only, or only for the list) and then sends keys. Encoding
// and decoding are pure, so both are tested with tables, split reads
// included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen.h"

inline constexpr std::uint8_t kWatchProtocolVersion = 2;

enum class WatchMessageType : std::uint8_t {
  kHello = 1,    // door: version, node (2 bytes), the caller's name (code page 437)
  kRow = 2,      // door: row 0..24, then its 80 cells (character, attribute)
  kCursor = 3,   // door: column 1..80, row 1..25
  kRing = 4,     // door: the bell rang
  kEnd = 5,      // door: the call has ended; its exit code (2 bytes)
  kRefused = 6,  // door: this watcher may not watch; the reason (text)
  kNotice = 7,   // door: a line for the sysop (another watcher came or went), printable ASCII
  kWatchers = 8, // door: its watchers: a count, then each one's entry (WatchAppendWatchers)
  kKey = 16,     // watcher: one PC key: a character, or 0 and a scan code
  kJoin = 17,    // watcher: how it watches, one byte of kWatchJoin* flags
};

// A watcher's join flags: read-only (its keys go nowhere), or a list only
// (it is sent the watchers and is not one of them).
inline constexpr std::uint8_t kWatchJoinReadOnly = 0x01;
inline constexpr std::uint8_t kWatchJoinList = 0x02;

inline constexpr std::size_t kWatchHeaderBytes = 3;
inline constexpr std::size_t kWatchRowBytes = kScreenColumns * 2;
inline constexpr std::size_t kWatchMaxNameBytes = 80;
inline constexpr std::size_t kWatchMaxNoticeBytes = 120;
// The watchers a list holds at most, and the bytes of each one's user name.
inline constexpr std::size_t kWatchMaxListed = 8;
inline constexpr std::size_t kWatchMaxUserBytes = 32;
// A list entry: flags (kWatchJoinReadOnly), since (4 bytes, seconds of the
// Unix epoch), the user name's length and the name.
inline constexpr std::size_t kWatchEntryFixedBytes = 6;
inline constexpr std::size_t kWatchMaxListPayload = 1 + kWatchMaxListed * (kWatchEntryFixedBytes + kWatchMaxUserBytes);
// The longest payload the door sends is its list of watchers; of any other
// type, a row and its number. A longer one is not the door speaking.
// A key is one or two bytes, a join one; anything longer from a watcher is not its.
inline constexpr std::size_t kWatchMaxKeyPayload = 2;

struct WatchMessage {
  WatchMessageType type = WatchMessageType::kHello;
  std::string payload;
};

// Which side's messages a decoder takes: each side accepts only what the
// other may send.
enum class WatchPeer { kDoor, kWatcher };

struct WatchDecoder {
  WatchPeer from = WatchPeer::kDoor;
  std::string pending;  // an unfinished message
  bool failed = false;  // a malformed message came; nothing more is taken
};

// Takes bytes as read and appends the messages they complete. False once a
// message is malformed: an unknown type, a type the peer may not send, a
// payload too long or of the wrong shape for its type.
bool WatchDecoderFeed(WatchDecoder& decoder, std::string_view bytes, std::vector<WatchMessage>& messages);

// Appends one message to `out`.
void WatchAppendMessage(std::string& out, WatchMessageType type, std::string_view payload);

// The door's messages.
void WatchAppendHello(std::string& out, int node, std::string_view caller_name);
void WatchAppendRow(std::string& out, int row, const std::uint8_t* cells);
void WatchAppendCursor(std::string& out, int column, int row);
void WatchAppendEnd(std::string& out, int exit_code);
// The watcher's key: `count` is 1 (a character, not 0) or 2 (0, scan code).
void WatchAppendKey(std::string& out, const std::uint8_t* bytes, int count);
void WatchAppendJoin(std::string& out, std::uint8_t flags);

// One watcher of a call, as the list gives it.
struct WatchWatcherEntry {
  bool read_only = false;
  std::int64_t since_s = 0;  // when it came, seconds of the Unix epoch
  std::string user;          // its user's name (at most kWatchMaxUserBytes)
};
// The door's list of its watchers (at most kWatchMaxListed of them).
void WatchAppendWatchers(std::string& out, const std::vector<WatchWatcherEntry>& watchers);
// A list's entries; empty for a payload of another shape.
std::vector<WatchWatcherEntry> WatchReadWatchers(std::string_view payload);
// A notice's text as it is sent and shown: cut to kWatchMaxNoticeBytes,
// anything but printable ASCII as "?".
std::string WatchNoticeText(std::string_view text);
void WatchAppendNotice(std::string& out, std::string_view text);

// What a hello says, read from its payload.
struct WatchHello {
  int version = 0;
  int node = 0;
  std::string caller_name;  // code page 437 as the door has it
};
WatchHello WatchReadHello(std::string_view payload);
int WatchReadExitCode(std::string_view payload);
