// The watch socket's messages: what each side encodes decodes to the same
// messages however the stream is split, and anything a side may not send
// (another type, a payload too long or of the wrong shape) fails the
// decoder for good.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/watch/watch_protocol.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

// A door's stream: hello, a row, the cursor, the bell, the end.
std::string DoorStream() {
  std::array<std::uint8_t, kWatchRowBytes> cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7);
  std::string out;
  WatchAppendHello(out, 300, "Jan de Vries");
  WatchAppendRow(out, 24, cells.data());
  WatchAppendCursor(out, 80, 25);
  WatchAppendMessage(out, WatchMessageType::kRing, "");
  WatchAppendEnd(out, 255);
  return out;
}

void ExpectDoorMessages(const std::vector<WatchMessage>& messages) {
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].type, WatchMessageType::kHello);
  const WatchHello hello = WatchReadHello(messages[0].payload);
  EXPECT_EQ(hello.version, kWatchProtocolVersion);
  EXPECT_EQ(hello.node, 300);
  EXPECT_EQ(hello.caller_name, "Jan de Vries");
  EXPECT_EQ(messages[1].type, WatchMessageType::kRow);
  ASSERT_EQ(messages[1].payload.size(), 1 + kWatchRowBytes);
  EXPECT_EQ(messages[1].payload[0], 24);
  EXPECT_EQ(static_cast<std::uint8_t>(messages[1].payload[1 + 159]), static_cast<std::uint8_t>(159 * 7));
  EXPECT_EQ(messages[2].payload, Bytes({80, 25}));
  EXPECT_EQ(messages[3].type, WatchMessageType::kRing);
  EXPECT_EQ(WatchReadExitCode(messages[4].payload), 255);
}

TEST(WatchProtocol, TheDoorsMessagesDecodeWholeAndSplitAtEveryByte) {
  const std::string stream = DoorStream();
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    WatchDecoder decoder{WatchPeer::kDoor, "", false};
    std::vector<WatchMessage> messages;
    ASSERT_TRUE(WatchDecoderFeed(decoder, stream.substr(0, split), messages));
    ASSERT_TRUE(WatchDecoderFeed(decoder, stream.substr(split), messages));
    ExpectDoorMessages(messages);
    EXPECT_TRUE(decoder.pending.empty());
  }
  // One byte a read.
  WatchDecoder decoder{WatchPeer::kDoor, "", false};
  std::vector<WatchMessage> messages;
  for (char c : stream) ASSERT_TRUE(WatchDecoderFeed(decoder, std::string(1, c), messages));
  ExpectDoorMessages(messages);
}

TEST(WatchProtocol, KeysDecodeOnTheDoorsSide) {
  std::string out;
  const std::uint8_t letter[1] = {'a'};
  const std::uint8_t f2[2] = {0, 0x3C};
  WatchAppendKey(out, letter, 1);
  WatchAppendKey(out, f2, 2);
  WatchDecoder decoder{WatchPeer::kWatcher, "", false};
  std::vector<WatchMessage> messages;
  ASSERT_TRUE(WatchDecoderFeed(decoder, out, messages));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].payload, "a");
  EXPECT_EQ(messages[1].payload, Bytes({0, 0x3C}));
}

// A watcher's join and the door's notices and list, whole and split at
// every byte.
TEST(WatchProtocol, JoinNoticesAndTheListDecodeWholeAndSplit) {
  std::string from_watcher;
  WatchAppendJoin(from_watcher, kWatchJoinReadOnly);
  const std::uint8_t letter[1] = {'a'};
  WatchAppendKey(from_watcher, letter, 1);
  std::string from_door;
  WatchAppendNotice(from_door, "vorn-watch: sysop watches (read-only)\x1b[2J");
  const std::vector<WatchWatcherEntry> entries = {{false, 1798000000, "bbs"},
                                                  {true, 1798000061, std::string(40, 'u')}};
  WatchAppendWatchers(from_door, entries);
  WatchAppendWatchers(from_door, {});
  for (std::size_t split = 0; split <= from_door.size(); ++split) {
    WatchDecoder decoder{WatchPeer::kDoor, "", false};
    std::vector<WatchMessage> messages;
    ASSERT_TRUE(WatchDecoderFeed(decoder, from_door.substr(0, split), messages));
    ASSERT_TRUE(WatchDecoderFeed(decoder, from_door.substr(split), messages));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].payload, "vorn-watch: sysop watches (read-only)?[2J") << "no control code in a notice";
    const std::vector<WatchWatcherEntry> read = WatchReadWatchers(messages[1].payload);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].read_only);
    EXPECT_EQ(read[0].since_s, 1798000000);
    EXPECT_EQ(read[0].user, "bbs");
    EXPECT_TRUE(read[1].read_only);
    EXPECT_EQ(read[1].user, std::string(kWatchMaxUserBytes, 'u'));
    EXPECT_TRUE(WatchReadWatchers(messages[2].payload).empty());
  }
  WatchDecoder decoder{WatchPeer::kWatcher, "", false};
  std::vector<WatchMessage> messages;
  ASSERT_TRUE(WatchDecoderFeed(decoder, from_watcher, messages));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, WatchMessageType::kJoin);
  EXPECT_EQ(messages[0].payload, Bytes({kWatchJoinReadOnly}));
}

struct MalformedCase {
  const char* name;
  WatchPeer from;
  std::string bytes;
};

class WatchProtocolMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(WatchProtocolMalformed, FailsTheDecoderForGood) {
  WatchDecoder decoder{GetParam().from, "", false};
  std::vector<WatchMessage> messages;
  EXPECT_FALSE(WatchDecoderFeed(decoder, GetParam().bytes, messages));
  EXPECT_TRUE(messages.empty());
  // Nothing more is taken, not even a good key.
  EXPECT_FALSE(WatchDecoderFeed(decoder, Bytes({16, 1, 0, 'a'}), messages));
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchProtocolMalformed,
    ::testing::Values(
        MalformedCase{"UnknownType", WatchPeer::kWatcher, Bytes({99, 0, 0})},
        MalformedCase{"UnknownTypeAlone", WatchPeer::kWatcher, Bytes({0})},
        MalformedCase{"WatcherSendsARow", WatchPeer::kWatcher, Bytes({2, 1, 0, 0})},
        MalformedCase{"WatcherSendsAnEnd", WatchPeer::kWatcher, Bytes({5, 2, 0, 0, 0})},
        // The length alone is refused, before the payload arrives.
        MalformedCase{"KeyTooLong", WatchPeer::kWatcher, Bytes({16, 3, 0})},
        MalformedCase{"HugeLength", WatchPeer::kWatcher, Bytes({16, 0xFF, 0xFF})},
        MalformedCase{"EmptyKey", WatchPeer::kWatcher, Bytes({16, 0, 0})},
        MalformedCase{"NulAlone", WatchPeer::kWatcher, Bytes({16, 1, 0, 0})},
        MalformedCase{"TwoBytesNotExtended", WatchPeer::kWatcher, Bytes({16, 2, 0, 'a', 'b'})},
        MalformedCase{"DoorSendsAKey", WatchPeer::kDoor, Bytes({16, 1, 0, 'a'})},
        MalformedCase{"RowOffTheScreen", WatchPeer::kDoor, std::string(Bytes({2, 161, 0, 25})) + std::string(160, ' ')},
        MalformedCase{"ShortRow", WatchPeer::kDoor, Bytes({2, 2, 0, 1, 'x'})},
        MalformedCase{"CursorOffTheScreen", WatchPeer::kDoor, Bytes({3, 2, 0, 81, 1})},
        MalformedCase{"CursorRowZero", WatchPeer::kDoor, Bytes({3, 2, 0, 1, 0})},
        MalformedCase{"DoorPayloadTooLong", WatchPeer::kDoor, Bytes({2, 162, 0})},
        MalformedCase{"JoinWithUnknownFlags", WatchPeer::kWatcher, Bytes({17, 1, 0, 4})},
        MalformedCase{"EmptyJoin", WatchPeer::kWatcher, Bytes({17, 0, 0})},
        MalformedCase{"DoorSendsAJoin", WatchPeer::kDoor, Bytes({17, 1, 0, 0})},
        MalformedCase{"WatcherSendsANotice", WatchPeer::kWatcher, Bytes({7, 1, 0, 'x'})},
        MalformedCase{"NoticeWithAnEscape", WatchPeer::kDoor, Bytes({7, 2, 0, 27, 'c'})},
        MalformedCase{"ListTooManyWatchers", WatchPeer::kDoor, Bytes({8, 1, 0, 9})},
        MalformedCase{"ListEntryCutShort", WatchPeer::kDoor, Bytes({8, 7, 0, 1, 0, 0, 0, 0, 0, 5})},
        MalformedCase{"ListWithBytesAfter", WatchPeer::kDoor, Bytes({8, 2, 0, 0, 0})},
        MalformedCase{"ListTooLong", WatchPeer::kDoor, Bytes({8, 0x40, 0x01})}),
    [](const testing::TestParamInfo<MalformedCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
