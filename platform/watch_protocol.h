// The messages between the door and vorn-watch on the door's watch socket.
// Each message is its type (one byte), the length of its payload (two
// bytes, little-endian) and the payload. The door sends the sysop's screen
// (a hello, then rows of cells, the cursor and the bell as they change, and
// the end of the call); a watcher sends keys and nothing else. Encoding and
// decoding are pure, so both are tested with tables, split reads included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

inline constexpr std::uint8_t kWatchProtocolVersion = 1;

enum class WatchMessageType : std::uint8_t {
  kHello = 1,    // door: version, node (2 bytes), the caller's name (code page 437)
  kRow = 2,      // door: row 0..24, then its 80 cells (character, attribute)
  kCursor = 3,   // door: column 1..80, row 1..25
  kRing = 4,     // door: the bell rang
  kEnd = 5,      // door: the call has ended; its exit code (2 bytes)
  kRefused = 6,  // door: this watcher may not watch; the reason (text)
  kKey = 16,     // watcher: one PC key: a character, or 0 and a scan code
};

inline constexpr std::size_t kWatchHeaderBytes = 3;
inline constexpr std::size_t kWatchRowBytes = kScreenColumns * 2;
// The longest payload the door sends (a row and its number); a longer one
// is not the door speaking.
inline constexpr std::size_t kWatchMaxDoorPayload = 1 + kWatchRowBytes;
inline constexpr std::size_t kWatchMaxNameBytes = 80;
// A key is one or two bytes; anything longer from a watcher is not a key.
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

// What a hello says, read from its payload.
struct WatchHello {
  int version = 0;
  int node = 0;
  std::string caller_name;  // code page 437 as the door has it
};
WatchHello WatchReadHello(std::string_view payload);
int WatchReadExitCode(std::string_view payload);
