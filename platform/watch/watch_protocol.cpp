#include "platform/watch/watch_protocol.h"

#include <algorithm>

#include "platform/dos/le.h"

namespace {

constexpr std::size_t kHelloFixedBytes = 3;  // version, node
constexpr std::size_t kMaxRefusalBytes = 200;

// The payload fits its type, from the side that may send it.
bool WatchPayloadFits(WatchPeer from, WatchMessageType type, std::string_view payload) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
  if (from == WatchPeer::kWatcher) {
    if (type == WatchMessageType::kJoin) {
      return payload.size() == 1 && (byte(0) & ~(kWatchJoinReadOnly | kWatchJoinList)) == 0;
    }
    if (type != WatchMessageType::kKey) return false;
    if (payload.size() == 1) return byte(0) != 0;
    return payload.size() == 2 && byte(0) == 0;
  }
  switch (type) {
    case WatchMessageType::kHello:
      return payload.size() >= kHelloFixedBytes && payload.size() <= kHelloFixedBytes + kWatchMaxNameBytes;
    case WatchMessageType::kRow:
      return payload.size() == 1 + kWatchRowBytes && byte(0) < kScreenRows;
    case WatchMessageType::kCursor:
      return payload.size() == 2 && byte(0) >= 1 && byte(0) <= kScreenColumns && byte(1) >= 1 &&
             byte(1) <= kScreenRows;
    case WatchMessageType::kRing:
      return payload.empty();
    case WatchMessageType::kEnd:
      return payload.size() == 2;
    case WatchMessageType::kRefused:
      return payload.size() <= kMaxRefusalBytes;
    case WatchMessageType::kNotice:
      return payload.size() <= kWatchMaxNoticeBytes &&
             std::all_of(payload.begin(), payload.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    case WatchMessageType::kWatchers:
      return payload.size() == 1 ? byte(0) == 0 : !WatchReadWatchers(payload).empty();
    case WatchMessageType::kKey:
    case WatchMessageType::kJoin:
      return false;
  }
  return false;
}

// The longest payload of a type from a side: judged from the header, before
// the payload comes.
std::size_t WatchMaxPayload(WatchPeer from, WatchMessageType type) {
  if (from == WatchPeer::kWatcher) return kWatchMaxKeyPayload;
  return type == WatchMessageType::kWatchers ? kWatchMaxListPayload : 1 + kWatchRowBytes;
}

bool WatchKnownType(std::uint8_t type) {
  switch (static_cast<WatchMessageType>(type)) {
    case WatchMessageType::kHello:
    case WatchMessageType::kRow:
    case WatchMessageType::kCursor:
    case WatchMessageType::kRing:
    case WatchMessageType::kEnd:
    case WatchMessageType::kRefused:
    case WatchMessageType::kNotice:
    case WatchMessageType::kWatchers:
    case WatchMessageType::kKey:
    case WatchMessageType::kJoin:
      return true;
  }
  return false;
}

void AppendLe16(std::string& out, unsigned value) {
  std::uint8_t bytes[2] = {};
  PutLe16(bytes, static_cast<std::uint16_t>(value));
  out.append(reinterpret_cast<const char*>(bytes), 2);
}

unsigned ReadLe16(std::string_view bytes, std::size_t at) {
  return GetLe16(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

}  // namespace

bool WatchDecoderFeed(WatchDecoder& decoder, std::string_view bytes, std::vector<WatchMessage>& messages) {
  if (decoder.failed) return false;
  decoder.pending.append(bytes);
  std::size_t at = 0;
  const std::string& data = decoder.pending;
  while (data.size() - at >= 1) {
    const auto type = static_cast<std::uint8_t>(data[at]);
    if (!WatchKnownType(type)) {
      decoder.failed = true;
      break;
    }
    if (data.size() - at < kWatchHeaderBytes) break;
    const std::size_t length = ReadLe16(data, at + 1);
    if (length > WatchMaxPayload(decoder.from, static_cast<WatchMessageType>(type))) {
      decoder.failed = true;
      break;
    }
    if (data.size() - at - kWatchHeaderBytes < length) break;
    std::string_view payload(data.data() + at + kWatchHeaderBytes, length);
    const auto message_type = static_cast<WatchMessageType>(type);
    if (!WatchPayloadFits(decoder.from, message_type, payload)) {
      decoder.failed = true;
      break;
    }
    messages.push_back(WatchMessage{message_type, std::string(payload)});
    at += kWatchHeaderBytes + length;
  }
  if (decoder.failed) {
    decoder.pending.clear();
    return false;
  }
  decoder.pending.erase(0, at);
  return true;
}

void WatchAppendMessage(std::string& out, WatchMessageType type, std::string_view payload) {
  out += static_cast<char>(type);
  AppendLe16(out, static_cast<unsigned>(payload.size()));
  out.append(payload);
}

void WatchAppendHello(std::string& out, int node, std::string_view caller_name) {
  std::string payload;
  payload += static_cast<char>(kWatchProtocolVersion);
  AppendLe16(payload, static_cast<unsigned>(node));
  payload.append(caller_name.substr(0, kWatchMaxNameBytes));
  WatchAppendMessage(out, WatchMessageType::kHello, payload);
}

void WatchAppendRow(std::string& out, int row, const std::uint8_t* cells) {
  out += static_cast<char>(WatchMessageType::kRow);
  AppendLe16(out, 1 + kWatchRowBytes);
  out += static_cast<char>(row);
  out.append(reinterpret_cast<const char*>(cells), kWatchRowBytes);
}

void WatchAppendCursor(std::string& out, int column, int row) {
  const char payload[2] = {static_cast<char>(column), static_cast<char>(row)};
  WatchAppendMessage(out, WatchMessageType::kCursor, std::string_view(payload, 2));
}

void WatchAppendEnd(std::string& out, int exit_code) {
  std::string payload;
  AppendLe16(payload, static_cast<unsigned>(exit_code) & 0xFFFF);
  WatchAppendMessage(out, WatchMessageType::kEnd, payload);
}

void WatchAppendKey(std::string& out, const std::uint8_t* bytes, int count) {
  WatchAppendMessage(out, WatchMessageType::kKey,
                     std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)));
}

void WatchAppendJoin(std::string& out, std::uint8_t flags) {
  const char payload = static_cast<char>(flags);
  WatchAppendMessage(out, WatchMessageType::kJoin, std::string_view(&payload, 1));
}

void WatchAppendWatchers(std::string& out, const std::vector<WatchWatcherEntry>& watchers) {
  std::string payload;
  const std::size_t count = std::min(watchers.size(), kWatchMaxListed);
  payload += static_cast<char>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const WatchWatcherEntry& entry = watchers[i];
    const std::string user = entry.user.substr(0, kWatchMaxUserBytes);
    payload += static_cast<char>(entry.read_only ? kWatchJoinReadOnly : 0);
    std::uint8_t since[4] = {};
    PutLe32(since, static_cast<std::uint32_t>(entry.since_s));
    payload.append(reinterpret_cast<const char*>(since), 4);
    payload += static_cast<char>(user.size());
    payload += user;
  }
  WatchAppendMessage(out, WatchMessageType::kWatchers, payload);
}

std::vector<WatchWatcherEntry> WatchReadWatchers(std::string_view payload) {
  std::vector<WatchWatcherEntry> entries;
  if (payload.empty()) return {};
  const std::size_t count = static_cast<std::uint8_t>(payload[0]);
  if (count > kWatchMaxListed) return {};
  std::size_t at = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (payload.size() - at < kWatchEntryFixedBytes) return {};
    const auto flags = static_cast<std::uint8_t>(payload[at]);
    const std::size_t length = static_cast<std::uint8_t>(payload[at + 5]);
    if ((flags & ~kWatchJoinReadOnly) != 0 || length > kWatchMaxUserBytes ||
        payload.size() - at - kWatchEntryFixedBytes < length) {
      return {};
    }
    WatchWatcherEntry entry;
    entry.read_only = (flags & kWatchJoinReadOnly) != 0;
    entry.since_s = GetLe32(reinterpret_cast<const std::uint8_t*>(payload.data() + at + 1));
    entry.user = std::string(payload.substr(at + kWatchEntryFixedBytes, length));
    entries.push_back(entry);
    at += kWatchEntryFixedBytes + length;
  }
  if (at != payload.size()) return {};
  return entries;
}

std::string WatchNoticeText(std::string_view text) {
  std::string shown(text.substr(0, kWatchMaxNoticeBytes));
  for (char& c : shown) {
    if (c < 0x20 || c >= 0x7F) c = '?';
  }
  return shown;
}

void WatchAppendNotice(std::string& out, std::string_view text) {
  WatchAppendMessage(out, WatchMessageType::kNotice, WatchNoticeText(text));
}

WatchHello WatchReadHello(std::string_view payload) {
  WatchHello hello;
  if (payload.size() < kHelloFixedBytes) return hello;
  hello.version = static_cast<std::uint8_t>(payload[0]);
  hello.node = static_cast<int>(ReadLe16(payload, 1));
  hello.caller_name = std::string(payload.substr(kHelloFixedBytes));
  return hello;
}

int WatchReadExitCode(std::string_view payload) {
  if (payload.size() < 2) return 0;
  return static_cast<int>(ReadLe16(payload, 0));
}
