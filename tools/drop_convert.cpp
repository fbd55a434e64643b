#include "tools/drop_convert.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/le.h"
#include "platform/text_helpers.h"
#include "tools/call_files.h"
#include "tools/exitinfo_fields.h"

namespace dropconv {

namespace {

namespace fs = std::filesystem;

// ReadDropDir tests these limits before it loads a file. The record limit lies above 2,363 bytes,
// so an EXITINFO.BBS of an odd size up to there still reaches ParseSource, whose message names the
// sizes it takes.
constexpr std::size_t kMaxTextFileSize = 64 * 1024;
constexpr std::size_t kMaxRecordFileSize = 4096;
constexpr char kDosEndOfFile = 0x1A;
// The largest signed 16-bit number. A longer time left is cut to it and not refused.
constexpr long kMaxMinutes = 32767;
// The largest unsigned 16-bit number, the most a word of the record can hold.
constexpr long kMaxWord = 65535;
constexpr std::uint8_t kAttrAnsi = 0x08;  // user attribute bit 3 in both record layouts
constexpr std::uint8_t kAttrQuickBbsFemale = 0x80;

// Where a QuickBBS-format EXITINFO.BBS holds what the door uses. The record
// starts like the 2,363-byte one (baud rate, system statistics, time log,
// then the user record at 241); the user record differs after the town.
namespace quickbbs {
// Offsets count from 0. A PStr takes one length byte and then its capacity, so the name at 241
// with 35 characters ends where the location begins: 241 + 1 + 35 = 277.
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

// A counted text in a record: the length byte is at offset, and up to capacity characters follow
// it.
struct PStrField {
  const char* field;
  std::size_t offset;
  std::size_t capacity;
};
// The names must match those in kRecordFields; a value under another name would be read but not
// copied into the new record.
constexpr std::array kQuickBbsTexts = {
    PStrField{"name", quickbbs::kName, 35},          PStrField{"location", quickbbs::kLocation, 25},
    PStrField{"data-phone", quickbbs::kDataPhone, 12}, PStrField{"voice-phone", quickbbs::kHomePhone, 12},
    PStrField{"last-time", quickbbs::kLastTime, 5},  PStrField{"last-date", quickbbs::kLastDate, 8},
};
// is_signed decides what a word with its top bit set means: 0xFFFF is -1 when signed and 65535
// when not.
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

// Record fields a text drop file may give, copied into a new record by name.
constexpr std::array kRecordFields = {
    "name",        "location",  "handle",      "voice-phone", "data-phone", "last-time",    "last-date",
    "birth-date",  "sub-date",  "security",    "no-calls",    "uploads",    "downloads",    "uploads-k",
    "downloads-k", "msgs-posted", "credit",    "total-calls", "elapsed",    "screen-length", "number-pages",
    "baud-rate",   "attribute", "flags-a",     "flags-b",     "flags-c",    "flags-d",
};

// A whole decimal number: an optional sign and up to nine digits.
std::optional<long> Decimal(std::string_view text) {
  // Nine digits reach 999999999, which fits a long of 32 bits with either sign, so the cast and
  // the negation below cannot overflow.
  constexpr std::size_t kMaxDigits = 9;
  const std::string trimmed = Trim(text);
  const DecimalPrefix number = ReadDecimal(trimmed);
  // The number has to use up the trimmed text: "38400,N" is refused, not read as 38400.
  if (!number.any_digit || number.end != trimmed.size()) return std::nullopt;
  const bool signed_text = trimmed[0] == '+' || trimmed[0] == '-';
  // The sign is not counted as a digit, so "-999999999" with its ten characters still passes.
  if (number.end - (signed_text ? 1 : 0) > kMaxDigits) return std::nullopt;
  const auto value = static_cast<long>(number.magnitude);
  return number.negative ? -value : value;
}

// Both sides are put in upper case, so "wwiv 5" starts with "WWIV". A text shorter than the prefix
// does not match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiUpperCase(text.substr(0, prefix.size())) == AsciiUpperCase(prefix);
}

// What packages write where they know no telephone number: zeros
// (00-0000-0000 of Magicka and Talisman, 000-000-0000), the made-up
// 123-456-7890 of ENiGMA½, or no number at all (WWIV's caller's name on
// DOOR.SYS line 13, N/A). None of it is the caller's.
bool IsPlaceholderPhone(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.find_first_not_of('0') == std::string::npos || digits == "1234567890";
}

// What a package writes for a town it does not know: ENiGMA½'s "Anywhere".
bool IsPlaceholderTown(std::string_view text) { return AsciiUpperCase(Trim(text)) == "ANYWHERE"; }

std::string HexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

// The lines of a text drop file: LF or CR LF line ends, a DOS end-of-file
// mark ends the text; any other control byte means it is not a text file.
struct TextLines {
  std::vector<std::string> lines;
  std::optional<Problem> problem;
};

// Walks the bytes once and counts finished lines, so a bad byte is reported with the number of the
// line it stands in. A file with nothing but blank lines is a problem as well, not an empty
// result.
TextLines SplitLines(const Source& source) {
  TextLines result;
  if (source.bytes.empty()) {
    result.problem = Problem{source.name, 0, "the file is empty"};
    return result;
  }
  std::string line;
  bool pending = false;
  for (std::size_t i = 0; i < source.bytes.size(); ++i) {
    const char c = source.bytes[i];
    // What follows the mark is ignored; text in front of it without a line end is still kept
    // through pending.
    if (c == kDosEndOfFile) break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.lines.push_back(line);
      line.clear();
      pending = false;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    // A CR is accepted only right before an LF; a lone one fails like other control bytes. The
    // cast to unsigned matters here: characters from 0x80 up would be negative in a signed char
    // and be refused as control bytes.
    const bool cr_before_lf = c == '\r' && i + 1 < source.bytes.size() && source.bytes[i + 1] == '\n';
    if ((byte < 0x20 && c != '\t' && !cr_before_lf) || byte == 0x7F) {
      result.problem = Problem{source.name, static_cast<int>(result.lines.size()) + 1,
                               "holds the byte " + HexByte(byte) + ", which is not text"};
      return result;
    }
    line += c;
    pending = true;
  }
  // A last line without a line end counts, and a final LF adds no empty line: "A\nB" and "A\nB\n"
  // both give two lines.
  if (pending) result.lines.push_back(line);
  // all_of is true for an empty list too, so a file that begins with the end-of-file mark is
  // reported here.
  if (std::all_of(result.lines.begin(), result.lines.end(), [](const std::string& l) { return Trim(l).empty(); })) {
    result.problem = Problem{source.name, 0, "the file is empty"};
  }
  return result;
}

// Reads the lines of one text format and records what is wrong with them.
class LineReader {
 public:
  // Keeps references only, so the source, its lines and the result must outlive the reader. Line
  // numbers start at 1 throughout, as in the messages.
  LineReader(const Source& source, const TextLines& text, Parsed& parsed)
      : source_(source), text_(text), parsed_(parsed) {}

  bool Has(int line) const { return line <= static_cast<int>(text_.lines.size()); }
  // A line past the end reads as empty, so a parser can ask for an optional line without testing
  // for it.
  std::string Text(int line) const { return Has(line) ? Trim(text_.lines[static_cast<std::size_t>(line) - 1]) : ""; }

  // Fails when the file ends before `line` (the last one the format needs).
  bool Need(int line, const char* what) {
    if (Has(line)) return true;
    Fail(line, "is missing (" + std::string(what) + "); the file has " + std::to_string(text_.lines.size()) +
                   " line" + (text_.lines.size() == 1 ? "" : "s"));
    return false;
  }

  // A failure is recorded and gives nullopt. A parser can thus read several numbers in a row and
  // test Failed once, but must do so before it uses the values.
  std::optional<long> Number(int line, const char* what, long low, long high) {
    std::string text = Text(line);
    std::optional<long> value = Decimal(text);
    if (!value) {
      Fail(line, std::string(what) + " \"" + text + "\" is not a number");
      return std::nullopt;
    }
    if (*value < low || *value > high) {
      Fail(line, std::string(what) + " " + std::to_string(*value) + " is not between " + std::to_string(low) +
                     " and " + std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  // A counter the door only shows: taken when it is a number, else left out.
  void Counter(int line, const char* field) {
    if (!Has(line)) return;
    if (std::optional<long> value = Decimal(Text(line)); value && *value >= 0) {
      parsed_.fields[field] = std::to_string(*value);
    }
  }
  // An empty line sets no field. If it did, the empty value would win over a good one from a file
  // lower in preference.
  void TextField(int line, const char* field) {
    if (Has(line) && !Text(line).empty()) parsed_.fields[field] = Text(line);
  }

  void Fail(int line, const std::string& what) {
    // Only the first failure is kept; later ones do not replace it.
    if (!parsed_.problem) parsed_.problem = Problem{source_.name, line, what, kExitNoUserFile};
  }
  bool Failed() const { return parsed_.problem.has_value(); }

 private:
  const Source& source_;
  const TextLines& text_;
  Parsed& parsed_;
};

void SetName(Fields& fields, const std::string& name) {
  if (!name.empty()) fields["name"] = name;
}

// DOOR32.SYS, 11 lines: comm type, handle, baud rate, BBS software, user
// record, real name, alias, security, minutes left, emulation, node.
void ParseDoor32(LineReader& in, Fields& fields) {
  // Asking for the last line first settles that the ten before it exist as well.
  if (!in.Need(11, "the node number")) return;
  std::optional<long> type = in.Number(1, "the comm type", 0, 2);
  std::optional<long> handle = in.Number(2, "the comm handle", -1, 1L << 30);
  std::optional<long> baud = in.Number(3, "the baud rate", 0, 999999999);
  std::optional<long> security = in.Number(8, "the security level", 0, kMaxWord);
  std::optional<long> minutes = in.Number(9, "the time left", 0, 999999999);
  std::optional<long> emulation = in.Number(10, "the emulation", 0, 4);
  std::optional<long> node = in.Number(11, "the node number", 0, kMaxWord);
  // The optionals are dereferenced from here on; without this return a failed number would be read
  // while empty.
  if (in.Failed()) return;
  const std::string real_name = in.Text(6);
  const std::string alias = in.Text(7);
  if (real_name.empty() && alias.empty()) {
    in.Fail(6, "the caller's name is empty (lines 6 and 7)");
    return;
  }
  const std::string bbs_id = in.Text(4);
  // WWIV writes the seconds left on line 9, not the minutes.
  const long minutes_left = StartsWithNoCase(bbs_id, "WWIV") ? *minutes / 60 : *minutes;
  if (!bbs_id.empty()) fields["bbs-id"] = bbs_id;
  fields["comm-type"] = std::to_string(*type);
  fields["comm-handle"] = std::to_string(*handle);
  fields["local"] = *type == 0 ? "1" : "0";
  fields["baud-rate"] = std::to_string(*baud);
  // Without a real name the alias serves as both name and handle.
  SetName(fields, real_name.empty() ? alias : real_name);
  if (!alias.empty()) fields["handle"] = alias;
  fields["security"] = std::to_string(*security);
  // For WWIV a line of 5400 seconds has become 90 minutes by now. The cap comes after that
  // division, so a large count of seconds is not cut too early.
  fields["time-left"] = std::to_string(std::min(minutes_left, kMaxMinutes));
  fields["ansi"] = *emulation >= 1 ? "1" : "0";
  fields["node"] = std::to_string(*node);
}

// "COM1", "COM1:", "COM0:" (local): the port number, or nullopt.
std::optional<long> PortNumber(const std::string& text) {
  std::string port = AsciiUpperCase(text);
  if (port.rfind("COM", 0) != 0) return std::nullopt;
  port = port.substr(3);
  if (!port.empty() && port.back() == ':') port.pop_back();
  std::optional<long> number = Decimal(port);
  // Decimal trims its text, so the comparison with Trim is what refuses "COM 1". "COM1:" has lost
  // its colon by now and gives 1.
  if (!number || *number < 0 || Trim(port) != port) return std::nullopt;
  return number;
}

// DOOR.SYS: the 52-line form and the short ones (the original 31 lines, or
// cut after the graphics mode of line 20). Lines 1 to 20 are needed.
void ParseDoorSys(LineReader& in, Fields& fields) {
  if (!in.Need(20, "the graphics mode")) return;
  std::optional<long> port = PortNumber(in.Text(1));
  if (!port) in.Fail(1, "the port \"" + in.Text(1) + "\" is not COM and a number");
  std::optional<long> baud = in.Number(2, "the baud rate", 0, 999999999);
  std::optional<long> node = in.Number(4, "the node number", 0, kMaxWord);
  std::optional<long> security = in.Number(15, "the security level", 0, kMaxWord);
  std::optional<long> minutes = in.Number(19, "the minutes left", 0, 999999999);
  const std::string graphics = AsciiUpperCase(in.Text(20));
  if (!in.Failed() && graphics != "GR" && graphics != "NG" && graphics != "7E") {
    in.Fail(20, "the graphics mode \"" + in.Text(20) + "\" is none of GR, NG and 7E");
  }
  std::optional<long> page_length;
  if (in.Has(21) && !in.Text(21).empty()) page_length = in.Number(21, "the page length", 0, 255);
  if (in.Failed()) return;
  if (in.Text(10).empty()) {
    in.Fail(10, "the caller's name is empty");
    return;
  }
  fields["local"] = *port == 0 ? "1" : "0";
  if (*port > 0) fields["port"] = std::to_string(*port);
  fields["baud-rate"] = std::to_string(*baud);
  fields["node"] = std::to_string(*node);
  SetName(fields, in.Text(10));
  if (!IsPlaceholderTown(in.Text(11))) in.TextField(11, "location");
  for (const auto& [line, field] : {std::pair<int, const char*>{12, "voice-phone"}, {13, "data-phone"}}) {
    if (!IsPlaceholderPhone(in.Text(line))) in.TextField(line, field);
  }
  fields["security"] = std::to_string(*security);
  in.Counter(16, "no-calls");
  in.TextField(17, "last-date");
  fields["time-left"] = std::to_string(std::min(*minutes, kMaxMinutes));
  fields["ansi"] = graphics == "GR" ? "1" : "0";
  if (page_length) fields["screen-length"] = std::to_string(*page_length);
  in.TextField(25, "sub-date");
  in.Counter(28, "uploads");
  in.Counter(29, "downloads");
  in.TextField(32, "birth-date");
  in.TextField(35, "sysop-name");
  in.TextField(36, "handle");
  in.TextField(45, "last-time");
  in.Counter(48, "uploads-k");
  in.Counter(49, "downloads-k");
  in.Counter(52, "msgs-posted");
}

// DORINFOn.DEF: BBS name, sysop's first and last name, port, speed line,
// networked, caller's first and last name, town, graphics, security,
// minutes left; a 13th line (the FOSSIL flag) is not used.
void ParseDorinfo(LineReader& in, Fields& fields) {
  if (!in.Need(12, "the minutes left")) return;
  std::optional<long> port = PortNumber(in.Text(4));
  if (!port) in.Fail(4, "the port \"" + in.Text(4) + "\" is not COM and a number");
  std::optional<long> graphics = in.Number(10, "the graphics mode", 0, 9);
  std::optional<long> security = in.Number(11, "the security level", 0, kMaxWord);
  std::optional<long> minutes = in.Number(12, "the minutes left", 0, 999999999);
  if (in.Failed()) return;
  // ENiGMA½ writes the first word of a name on both lines: once is the name.
  auto second_word = [&](int line) {
    const std::string text = in.Text(line);
    return AsciiUpperCase(text) == AsciiUpperCase(in.Text(line - 1)) ? std::string() : text;
  };
  const std::string first = in.Text(7);
  const std::string last = second_word(8);
  if (first.empty()) {
    in.Fail(7, "the caller's first name is empty");
    return;
  }
  in.TextField(1, "bbs-name");
  const std::string sysop = Trim(in.Text(2) + " " + second_word(3));
  if (!sysop.empty()) fields["sysop-name"] = sysop;
  fields["local"] = *port == 0 ? "1" : "0";
  if (*port > 0) fields["port"] = std::to_string(*port);
  in.TextField(5, "baud-text");
  // Takes the leading digits of the speed line: "38400 BAUD,N,8,1" gives 38400. A line that starts
  // with something else gives no baud rate and is no failure.
  if (std::optional<long> baud = Decimal(in.Text(5).substr(0, in.Text(5).find_first_not_of("0123456789")))) {
    fields["baud-rate"] = std::to_string(*baud);
  }
  fields["first-name"] = first;
  // Stored even when empty, so that first and last name reach Convert as a pair.
  fields["last-name"] = last;
  // The joined name is what SameCaller compares with the one-line names of the other formats.
  SetName(fields, last.empty() ? first : first + " " + last);
  in.TextField(9, "location");
  fields["ansi"] = *graphics != 0 ? "1" : "0";
  fields["security"] = std::to_string(*security);
  fields["time-left"] = std::to_string(std::min(*minutes, kMaxMinutes));
}

// The length byte is read as unsigned, so 200 does not become -56, and is cut to the capacity so
// that bytes of the next field stay out.
std::string CountedText(const std::string& bytes, std::size_t offset, std::size_t capacity) {
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), capacity);
  return Trim(bytes.substr(offset + 1, length));
}

// The lowest bit comes first: 0x05 gives "X-X-----".
std::string FlagText(std::uint8_t flags) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) text += (flags >> bit) & 1 ? 'X' : '-';
  return text;
}

void ParseFullExitInfo(const Source& source, Fields& fields) {
  ExitInfoRecord record;
  // The copy has no bound of its own. It relies on this kind standing for exactly
  // ExitInfoRecord::kSize bytes, as KindOfName assigns it; a Source built elsewhere has to keep to
  // that.
  std::copy(source.bytes.begin(), source.bytes.end(), record.bytes.begin());
  for (const PStrField& text : kFullRecordTexts) {
    std::string value = Trim(record.Text(text.offset, text.capacity));
    if (!value.empty()) fields[text.field] = value;
  }
  fields["security"] = std::to_string(record.Word(exitinfo::kSecurity));
  // Zero lines are left out, so that another file can give the screen length.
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

// Whether DORINFOn.DEF is named for a node: n in decimal or in hex, or
// ENiGMA½'s 0 for node 10 and a, b, ... from node 11.
bool DorinfoIsForNode(const std::string& name, long node) {
  // 7 is the length of "DORINFO" and 11 adds ".DEF", so "DORINFO12.DEF" with 13 characters leaves
  // "12". Node 11 is matched by 11, by B in hex and by the A of the other scheme.
  const std::string n = AsciiUpperCase(name.substr(7, name.size() - 11));
  char hex[8];
  std::snprintf(hex, sizeof hex, "%lX", node);
  const bool enigma = (node == 10 && n == "0") || (node >= 11 && node <= 36 && n.size() == 1 &&
                                                    n[0] == static_cast<char>('A' + (node - 11)));
  return n == std::to_string(node) || n == hex || enigma;
}

// Splits a full name for DORINFO1.DEF: the first word, and the rest.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  const auto space = name.find(' ');
  if (space == std::string::npos) return {name, ""};
  return {name.substr(0, space), Trim(name.substr(space + 1))};
}

std::string Line(const std::string& text) { return text + "\r\n"; }

}  // namespace

std::string ProblemText(const Problem& problem) {
  if (problem.file.empty()) return problem.what;
  std::string text = problem.file;
  if (problem.line > 0) text += " line " + std::to_string(problem.line);
  return text + ": " + problem.what;
}

bool IsRawSocketBbs(const std::string& bbs_id) { return StartsWithNoCase(bbs_id, "Synchronet"); }

// The size matters only for EXITINFO.BBS, where exactly ExitInfoRecord::kSize bytes make it the
// full record and anything else goes to the short kind, whose size is tested later.
std::optional<Kind> KindOfName(const std::string& name, std::size_t size) {
  const std::string upper = AsciiUpperCase(name);
  if (upper == "DOOR32.SYS") return Kind::kDoor32;
  if (upper == "DOOR.SYS") return Kind::kDoorSys;
  if (upper == "EXITINFO.BBS") return size == ExitInfoRecord::kSize ? Kind::kExitInfoFull : Kind::kExitInfoShort;
  // 12 to 14 characters leave one to three between "DORINFO" and ".DEF".
  if (upper.size() >= 12 && upper.size() <= 14 && upper.rfind("DORINFO", 0) == 0 &&
      upper.compare(upper.size() - 4, 4, ".DEF") == 0) {
    const std::string n = upper.substr(7, upper.size() - 11);
    if (std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      return Kind::kDorinfo;
    }
  }
  return std::nullopt;
}

Parsed ParseSource(const Source& source) {
  Parsed parsed;
  if (source.kind == Kind::kExitInfoFull) {
    ParseFullExitInfo(source, parsed.fields);
    return parsed;
  }
  if (source.kind == Kind::kExitInfoShort) {
    // ParseShortExitInfo reads at fixed offsets and looks at the size only for the page count, so
    // this test has to come first.
    if (source.bytes.size() < kShortExitInfoMin || source.bytes.size() > kShortExitInfoMax) {
      parsed.problem = Problem{source.name, 0,
                               "has " + std::to_string(source.bytes.size()) +
                                   " bytes; the door reads a 2,363-byte record, and a QuickBBS-format one has " +
                                   std::to_string(kShortExitInfoMin) + " to " +
                                   std::to_string(kShortExitInfoMax),
                               kExitNoExitInfo};
      return parsed;
    }
    ParseShortExitInfo(source, parsed);
    return parsed;
  }
  TextLines text = SplitLines(source);
  if (text.problem) {
    parsed.problem = text.problem;
    return parsed;
  }
  LineReader in(source, text, parsed);
  switch (source.kind) {
    case Kind::kDoor32: ParseDoor32(in, parsed.fields); break;
    case Kind::kDoorSys: ParseDoorSys(in, parsed.fields); break;
    case Kind::kDorinfo: {
      ParseDorinfo(in, parsed.fields);
      // DORINFOn.DEF: n is the node, where it is written in decimal.
      const std::string n = source.name.size() > 11 ? source.name.substr(7, source.name.size() - 11) : "";
      // DORINFO3.DEF gives node 3, while a letter gives no node because it can be read in more
      // than one way. KindOfName lets at most three characters through, so stol cannot overflow.
      if (!parsed.problem && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
        parsed.fields["node"] = std::to_string(std::stol(n));
      }
      break;
    }
    default: break;
  }
  return parsed;
}

std::variant<Conversion, Problem> Convert(std::vector<Source> sources, const ConvertOptions& options) {
  Conversion conversion;
  auto chosen = ChooseCallFiles(std::move(sources), CallRules{options.now_s, options.any_age});
  if (auto* problem = std::get_if<Problem>(&chosen)) return *problem;
  const CallFiles& call = std::get<CallFiles>(chosen);
  conversion.set_aside = call.set_aside;
  conversion.notes = call.notes;
  MergedCall merged_call = MergeCallFiles(call);
  conversion.used = merged_call.used;
  if (merged_call.kept) conversion.kept = call.files[*merged_call.kept].source.name;
  // Each field with the index of the file it came from.
  std::map<std::string, std::pair<std::string, std::size_t>> merged;
  for (const auto& [name, field] : merged_call.fields) merged.emplace(name, std::make_pair(field.value, field.file));

  // Every text goes into a line-based file: a control byte in it (a CR LF
  // in a record's town) would shift the lines, so it becomes a space, as
  // the door makes it of one in DORINFO1.DEF.
  for (auto& [name, value] : merged) value.first = Trim(PlainText(value.first));
  auto field = [&](const char* name) -> std::optional<std::string> {
    auto it = merged.find(name);
    if (it == merged.end()) return std::nullopt;
    return it->second.first;
  };
  auto number = [&](const char* name, long fallback) {
    std::optional<std::string> text = field(name);
    return text ? std::stol(*text) : fallback;
  };

  if (options.sysop_name) merged["sysop-name"] = {*options.sysop_name, call.files.size()};
  if (options.bbs_name) merged["bbs-name"] = {*options.bbs_name, call.files.size()};
  // "door32.sys names no sysop", or of several "door32.sys, door.sys: none
  // names a sysop".
  std::string used_names;
  for (const std::string& name : conversion.used) used_names += (used_names.empty() ? "" : ", ") + name;
  auto names_none = [&](const char* what) {
    return conversion.used.size() == 1 ? used_names + " names no " + what
                                       : used_names + ": none names a " + what;
  };
  if (Trim(field("sysop-name").value_or("")).empty()) {
    conversion.notes.push_back(names_none("sysop") + ": the netmail goes to nobody; give --sysop NAME");
  }
  if (Trim(field("bbs-name").value_or("")).empty()) {
    conversion.notes.push_back(names_none("BBS") + ": the form and the closing line leave it out; give "
                               "--bbs-name NAME");
  }
  conversion.bbs_id = field("bbs-id").value_or("");

  conversion.node = options.node ? *options.node : number("node", 1);
  // The user file is a DORINFOn.DEF for another node than the one asked
  // for, the only one there: it is taken, and said. DORINFO1.DEF is the name
  // many packages write on every node.
  const Source& user_file = call.files.front().source;
  if (user_file.kind == Kind::kDorinfo && options.node && user_file.name.size() >= 12 &&
      AsciiUpperCase(user_file.name) != "DORINFO1.DEF" && !DorinfoIsForNode(user_file.name, *options.node)) {
    conversion.notes.push_back(user_file.name + " is for another node than " + std::to_string(*options.node) +
                               " and the only DORINFOn.DEF there: its caller is taken for node " +
                               std::to_string(*options.node));
  }
  conversion.local = !options.remote && field("local").value_or("1") == "1";
  if (std::optional<std::string> type = field("comm-type")) {
    conversion.comm_type = std::stoi(*type);
    conversion.comm_handle = number("comm-handle", -1);
    conversion.comm_file = call.files[merged["comm-type"].second].source.name;
  }

  // DORINFO1.DEF: the names as the drop file split them when the name came
  // from that same file, otherwise the first word and the rest.
  const std::string name = field("name").value_or("");
  std::pair<std::string, std::string> names = SplitName(name);
  if (merged.count("first-name") && merged["first-name"].second == merged["name"].second) {
    names = {merged["first-name"].first, merged["last-name"].first};
  }
  std::pair<std::string, std::string> sysop = SplitName(field("sysop-name").value_or(""));
  const long port = conversion.local ? 0 : std::max(1L, number("port", 1));
  std::string baud_text = field("baud-text").value_or("");
  if (baud_text.empty()) baud_text = std::to_string(number("baud-rate", 0)) + " BAUD,N,8,1";
  conversion.dorinfo = Line(field("bbs-name").value_or("")) + Line(sysop.first) + Line(sysop.second) +
                       Line("COM" + std::to_string(port)) + Line(baud_text) + Line("0") + Line(names.first) +
                       Line(names.second) + Line(field("location").value_or("")) +
                       Line(field("ansi").value_or("0")) + Line(std::to_string(number("security", 0))) +
                       Line(std::to_string(number("time-left", 5)));

  // EXITINFO.BBS: the BBS's own full record as it is, else one made from
  // the fields; what no file gives stays zero, as the door starts it.
  if (conversion.kept) {
    const std::string& kept = call.files[*merged_call.kept].source.bytes;
    std::copy(kept.begin(), kept.end(), conversion.exitinfo.bytes.begin());
  } else {
    for (const char* record_field : kRecordFields) {
      std::optional<std::string> value = field(record_field);
      if (!value) continue;
      if (std::string_view(record_field) == "baud-rate") value = std::to_string(std::min(std::stol(*value), kMaxWord));
      exitinfo_fields::SetField(conversion.exitinfo, record_field, *value);
    }
    if (field("ansi").value_or("0") == "1") conversion.exitinfo.bytes[exitinfo::kAttribute] |= kAttrAnsi;
  }
  return conversion;
}

namespace {

// The epoch of the file clock is not fixed by the standard, so the time is converted to the system
// clock before it is counted. On an error the file has no time, and PassOverStale leaves it in.
std::optional<std::int64_t> ModifiedSeconds(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

}  // namespace

std::variant<std::vector<Source>, Problem> ReadDropDir(const fs::path& dir, std::optional<long> node) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return Problem{dir.string(), 0, "cannot be read: " + error.message()};
  std::vector<fs::path> paths;
  for (const auto& entry : entries) {
    if (entry.is_regular_file(error)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());

  std::vector<Source> sources;
  std::vector<Source> dorinfos;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) continue;
    std::optional<Kind> kind = KindOfName(name, size);
    if (!kind) continue;
    const bool record = *kind == Kind::kExitInfoFull || *kind == Kind::kExitInfoShort;
    if (size > (record ? kMaxRecordFileSize : kMaxTextFileSize)) {
      return Problem{name, 0, "has " + std::to_string(size) + " bytes, too many for a drop file",
                     record ? kExitNoExitInfo : kExitNoUserFile};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return Problem{name, 0, "cannot be read", record ? kExitNoExitInfo : kExitNoUserFile};
    Source source{*kind, name, bytes, ModifiedSeconds(path)};
    if (*kind == Kind::kDorinfo) {
      dorinfos.push_back(source);
    } else {
      // Two of a kind (names in another case): the call's files decide which.
      sources.push_back(source);
    }
  }
  if (dorinfos.size() == 1) {
    sources.push_back(dorinfos.front());
  } else if (dorinfos.size() > 1) {
    const long wanted = node.value_or(1);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%lX", wanted);
    auto match = std::find_if(dorinfos.begin(), dorinfos.end(), [&](const Source& s) {
      const std::string n = AsciiUpperCase(s.name.substr(7, s.name.size() - 11));
      return n == std::to_string(wanted) || n == hex;
    });
    if (match == dorinfos.end()) {
      std::string names;
      for (const Source& s : dorinfos) names += (names.empty() ? "" : ", ") + s.name;
      return Problem{names, 0, "several DORINFOn.DEF files and none for node " + std::to_string(wanted) +
                                   "; give the node with --node"};
    }
    sources.push_back(*match);
  }
  return sources;
}

}  // namespace dropconv
