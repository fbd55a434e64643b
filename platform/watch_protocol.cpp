#include "platform/watch_protocol.h"

#include "platform/le.h"

namespace {

constexpr std::size_t kHelloFixedBytes = 3;  // version, node
constexpr std::size_t kMaxRefusalBytes = 200;

// The payload fits its type, from the side that may send it.
bool WatchPayloadFits(WatchPeer from, WatchMessageType type, std::string_view payload) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(payload[i]); };
  if (from == WatchPeer::kWatcher) {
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
    case WatchMessageType::kKey:
      return false;
  }
  return false;
}

std::size_t WatchMaxPayload(WatchPeer from) {
  return from == WatchPeer::kWatcher ? kWatchMaxKeyPayload : kWatchMaxDoorPayload;
}

bool WatchKnownType(std::uint8_t type) {
  switch (static_cast<WatchMessageType>(type)) {
    case WatchMessageType::kHello:
    case WatchMessageType::kRow:
    case WatchMessageType::kCursor:
    case WatchMessageType::kRing:
    case WatchMessageType::kEnd:
    case WatchMessageType::kRefused:
    case WatchMessageType::kKey:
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
    if (length > WatchMaxPayload(decoder.from)) {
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
