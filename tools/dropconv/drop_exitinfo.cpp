// EXITINFO.BBS, the binary record: the 2,363-byte one the door itself reads
// (passed on as it is), and the shorter QuickBBS-format one (399 to 1,024
// bytes), laid out below by offset. Either gives the name, town, telephones,
// security, screen length, ANSI and the counters; neither says the minutes
// left, so a call never rests on it alone.
#include "tools/dropconv/drop_format.h"

#include <algorithm>
#include <array>

#include "platform/dos/le.h"
#include "tools/dropconv/exitinfo_fields.h"

#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

constexpr std::uint8_t kAttrAnsi = 0x08;  // user attribute bit 3 in both record layouts
constexpr std::uint8_t kAttrQuickBbsFemale = 0x80;

// Where a QuickBBS-format EXITINFO.BBS holds what the door uses. The record
// starts like the 2,363-byte one (baud rate, system statistics, time log,
// then the user record at 241); the user record differs after the town.
namespace quickbbs {
constexpr std::size_t kBaudRate = 0;       // word
constexpr std::size_t kCallCount = 2;      // long
constexpr std::size_t kName = 241;         // PStr[35]
constexpr std::size_t kLocation = 277;     // PStr[25]
constexpr std::size_t kDataPhone = 319;    // PStr[12]
constexpr std::size_t kHomePhone = 332;    // PStr[12]
constexpr std::size_t kLastTime = 345;     // PStr[5]
constexpr std::size_t kLastDate = 351;     // PStr[8]
constexpr std::size_t kAttrib = 360;       // byte
constexpr std::size_t kFlags = 361;        // 4 bytes, A to D
constexpr std::size_t kCredit = 365;       // word
constexpr std::size_t kTimesPosted = 369;  // word
constexpr std::size_t kSecLvl = 373;       // word
constexpr std::size_t kTimes = 375;        // word
constexpr std::size_t kUps = 377;          // word
constexpr std::size_t kDowns = 379;        // word
constexpr std::size_t kUpK = 381;          // word
constexpr std::size_t kDownK = 383;        // word
constexpr std::size_t kElapsed = 387;      // signed word
constexpr std::size_t kScreenLength = 389; // signed word
constexpr std::size_t kPageTimes = 449;    // signed word, after the user record
}  // namespace quickbbs

struct PStrField {
  const char* field;
  std::size_t offset;
  std::size_t capacity;
};
constexpr std::array kQuickBbsTexts = {
    PStrField{"name", quickbbs::kName, 35},          PStrField{"location", quickbbs::kLocation, 25},
    PStrField{"data-phone", quickbbs::kDataPhone, 12}, PStrField{"voice-phone", quickbbs::kHomePhone, 12},
    PStrField{"last-time", quickbbs::kLastTime, 5},  PStrField{"last-date", quickbbs::kLastDate, 8},
};
struct WordField {
  const char* field;
  std::size_t offset;
  bool is_signed;
};
constexpr std::array kQuickBbsWords = {
    WordField{"credit", quickbbs::kCredit, false},       WordField{"msgs-posted", quickbbs::kTimesPosted, false},
    WordField{"security", quickbbs::kSecLvl, false},     WordField{"no-calls", quickbbs::kTimes, false},
    WordField{"uploads", quickbbs::kUps, false},         WordField{"downloads", quickbbs::kDowns, false},
    WordField{"uploads-k", quickbbs::kUpK, false},       WordField{"downloads-k", quickbbs::kDownK, false},
    WordField{"elapsed", quickbbs::kElapsed, true},      WordField{"baud-rate", quickbbs::kBaudRate, false},
};

// The fields of a 2,363-byte record that feed DORINFO1.DEF and the check
// for a left-over file.
constexpr std::array kFullRecordTexts = {
    PStrField{"name", exitinfo::kName, exitinfo::kNameCapacity},
    PStrField{"handle", exitinfo::kHandle, exitinfo::kHandleCapacity},
    PStrField{"location", exitinfo::kLocation, exitinfo::kLocationCapacity},
    PStrField{"voice-phone", exitinfo::kVoicePhone, exitinfo::kPhoneCapacity},
    PStrField{"data-phone", exitinfo::kDataPhone, exitinfo::kPhoneCapacity},
};

std::string CountedText(const std::string& bytes, std::size_t offset, std::size_t capacity) {
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), capacity);
  return Trim(bytes.substr(offset + 1, length));
}

std::string FlagText(std::uint8_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) text += (flags >> bit) & 1 ? 'X' : '-';
  return text;
}

void ParseFullExitInfo(const Source& source, Fields& fields) {
  ExitInfoRecord record;
  std::copy(source.bytes.begin(), source.bytes.end(), record.bytes.begin());
  for (const PStrField& text : kFullRecordTexts) {
    std::string value = Trim(record.Text(text.offset, text.capacity));
    if (!value.empty()) fields[text.field] = value;
  }
  fields["security"] = std::to_string(record.Word(exitinfo::kSecurity));
  if (std::uint16_t lines = record.Word(exitinfo::kScreenLength); lines > 0) {
    fields["screen-length"] = std::to_string(lines);
  }
  fields["ansi"] = (record.bytes[exitinfo::kAttribute] & kAttrAnsi) ? "1" : "0";
  fields["baud-rate"] = std::to_string(record.Word(exitinfo::kBaudRate));
}

void ParseShortExitInfo(const Source& source, Parsed& parsed) {
  const std::string& bytes = source.bytes;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (const PStrField& text : kQuickBbsTexts) {
    const auto length = static_cast<unsigned char>(bytes[text.offset]);
    if (length > text.capacity) {
      parsed.problem = Problem{source.name, 0,
                               "at byte " + std::to_string(text.offset) + " the " + text.field + " is " +
                                   std::to_string(length) + " characters long, more than its " +
                                   std::to_string(text.capacity),
                               kExitNoExitInfo};
      return;
    }
    std::string value = CountedText(bytes, text.offset, text.capacity);
    const bool phone = text.offset == quickbbs::kDataPhone || text.offset == quickbbs::kHomePhone;
    if (!value.empty() && !(phone && IsPlaceholderPhone(value))) parsed.fields[text.field] = value;
  }
  for (const WordField& word : kQuickBbsWords) {
    const std::uint16_t value = GetLe16(data + word.offset);
    parsed.fields[word.field] =
        std::to_string(word.is_signed ? static_cast<long>(static_cast<std::int16_t>(value)) : long{value});
  }
  parsed.fields["total-calls"] = std::to_string(static_cast<std::int32_t>(GetLe32(data + quickbbs::kCallCount)));
  const auto screen_length = static_cast<std::int16_t>(GetLe16(data + quickbbs::kScreenLength));
  if (screen_length > 0) parsed.fields["screen-length"] = std::to_string(screen_length);
  const std::uint8_t attrib = data[quickbbs::kAttrib];
  parsed.fields["attribute"] = std::to_string(attrib & ~kAttrQuickBbsFemale);
  parsed.fields["ansi"] = (attrib & kAttrAnsi) ? "1" : "0";
  for (std::size_t set = 0; set < 4; ++set) {
    parsed.fields[std::string("flags-") + exitinfo_fields::kFlagSets[set]] = FlagText(data[quickbbs::kFlags + set]);
  }
  if (bytes.size() >= quickbbs::kPageTimes + 2) {
    const auto pages = static_cast<std::int16_t>(GetLe16(data + quickbbs::kPageTimes));
    if (pages > 0) parsed.fields["number-pages"] = std::to_string(pages);
  }
}

void ReadShortExitInfo(const Source& source, const ReadContext&, Parsed& parsed) {
  if (source.bytes.size() < kShortExitInfoMin || source.bytes.size() > kShortExitInfoMax) {
    parsed.problem = Problem{source.name, 0,
                             "has " + std::to_string(source.bytes.size()) +
                                 " bytes; the door reads a 2,363-byte record, and a QuickBBS-format one has " +
                                 std::to_string(kShortExitInfoMin) + " to " + std::to_string(kShortExitInfoMax),
                             kExitNoExitInfo};
    return;
  }
  ParseShortExitInfo(source, parsed);
}

}  // namespace

const DropFormat kFullExitInfoFormat = {
    Kind::kExitInfoFull, "EXITINFO.BBS", false,
    [](const std::string& upper, std::size_t size) { return upper == "EXITINFO.BBS" && size == ExitInfoRecord::kSize; },
    [](const Source& source, const ReadContext&, Parsed& parsed) { ParseFullExitInfo(source, parsed.fields); },
};

const DropFormat kShortExitInfoFormat = {
    Kind::kExitInfoShort, "EXITINFO.BBS", false,
    [](const std::string& upper, std::size_t size) { return upper == "EXITINFO.BBS" && size != ExitInfoRecord::kSize; },
    ReadShortExitInfo,
};

}  // namespace dropconv
