// BBSDEV.DRP, version 1: 19 lines of UTF-8 without a byte-order mark, CR LF
// (LF accepted), found through the BBSDEV_DRP environment variable. Every
// line has one meaning and one form; a line the door cannot take is refused,
// never guessed around. It gives the alias (the door's caller's name when
// no other file gives the real one), the board and sysop names, the access
// level, the node, the logoff time as minutes left, ANSI, the line and its
// character set; it cannot give the real name, the town or the telephone.
#include <algorithm>
#include <array>

#include "platform/dos/cp437.h"
#include "platform/dos/text_helpers.h"
#include "tools/dropconv/drop_format.h"
#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

constexpr int kLines = 19;
constexpr long kMaxDescriptor = 1L << 30;

// The layout: each line, what it holds, and whether it may be empty.
struct LineSpec {
  int line;
  const char* what;
  bool may_be_empty;
};
constexpr std::array<LineSpec, kLines> kLayout = {{
    {1, "the format version", false},
    {2, "the communications type", false},
    {3, "the communications parameter", true},
    {4, "the user's alias", false},
    {5, "the user key", false},
    {6, "the screen width", false},
    {7, "the screen height", false},
    {8, "ANSI", false},
    {9, "RIP", false},
    {10, "the CTerm version", true},
    {11, "the logoff time", true},
    {12, "the character set", false},
    {13, "the language", false},
    {14, "the BBS software", false},
    {15, "the board's name", false},
    {16, "the sysop's name", false},
    {17, "the access level", false},
    {18, "the node", false},
    {19, "whether the operator's display is wanted", false},
}};

struct Reader {
  const Source& source;
  Parsed& parsed;
  std::vector<std::string> lines;

  bool Fail(int line, const std::string& what) {
    if (!parsed.problem) parsed.problem = Problem{source.name, line, what, kExitNoUserFile};
    return false;
  }
  const std::string& Text(int line) const { return lines[static_cast<std::size_t>(line) - 1]; }
  std::string Quoted(int line) const { return "\"" + Text(line) + "\""; }

  // An unsigned decimal number without leading zeros, at most `high`.
  std::optional<long> Unsigned(int line, long low, long high) {
    const std::string& text = Text(line);
    const bool digits = !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || (text.size() > 1 && text[0] == '0')) {
      Fail(line, kLayout[line - 1].what + std::string(" ") + Quoted(line) + " is not an unsigned number");
      return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (value < static_cast<unsigned long long>(low) || value > static_cast<unsigned long long>(high)) {
      Fail(line, kLayout[line - 1].what + std::string(" ") + text + " is not between " + std::to_string(low) +
                     " and " + std::to_string(high));
      return std::nullopt;
    }
    return static_cast<long>(value);
  }

  std::optional<bool> YesNo(int line) {
    if (Text(line) == "Y") return true;
    if (Text(line) == "N") return false;
    Fail(line, kLayout[line - 1].what + std::string(" ") + Quoted(line) + " is not Y or N");
    return std::nullopt;
  }
};

// The file's bytes as lines: UTF-8 throughout, no byte-order mark, no
// control character but the line ends, no space around a line's text.
bool SplitBbsDevLines(Reader& in) {
  const std::string& bytes = in.source.bytes;
  if (bytes.empty()) return in.Fail(0, "the file is empty");
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return in.Fail(1, "begins with a byte-order mark; BBSDEV.DRP has none");
  std::string line;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const int number = static_cast<int>(in.lines.size()) + 1;
    const Utf8Step step = DecodeUtf8(rest);
    if (step.kind != Utf8Step::Kind::kCharacter) return in.Fail(number, "is not UTF-8");
    const char32_t c = step.code_point;
    rest.remove_prefix(step.length);
    if (c == '\r' && !rest.empty() && rest.front() == '\n') continue;
    if (c == '\n') {
      in.lines.push_back(line);
      line.clear();
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      return in.Fail(number, c == '\r' ? "holds a carriage return that ends no line"
                                       : "holds a control character, which no BBSDEV.DRP line may");
    }
    AppendUtf8(line, c);
  }
  if (!line.empty()) in.lines.push_back(line);
  for (std::size_t i = 0; i < in.lines.size(); ++i) {
    const std::string& text = in.lines[i];
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
      return in.Fail(static_cast<int>(i) + 1, "has spaces around its text \"" + text + "\"");
    }
  }
  return true;
}

// "1.0", or a later minor of major 1, which may append lines.
bool Version(Reader& in, bool& exact) {
  const std::string& text = in.lines.empty() ? std::string() : in.Text(1);
  const auto dot = text.find('.');
  auto number = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos &&
           (part.size() == 1 || part[0] != '0');
  };
  if (dot == std::string::npos || !number(std::string_view(text).substr(0, dot)) ||
      !number(std::string_view(text).substr(dot + 1))) {
    return in.Fail(1, "the format version \"" + text + "\" is not MAJOR.MINOR");
  }
  if (text.substr(0, dot) != "1") {
    return in.Fail(1, "the format version " + text + " is not 1.x, the one the door reads");
  }
  exact = text.substr(dot + 1) == "0";
  return true;
}

// Line 2 and 3: how the caller is reached.
void CommLine(Reader& in) {
  const std::string& type = in.Text(2);
  const std::string& parameter = in.Text(3);
  auto no_parameter = [&] {
    if (!parameter.empty()) in.Fail(3, "a " + type + " line takes no parameter, and this one has \"" + parameter + "\"");
    return parameter.empty();
  };
  if (type == "local") {
    if (!no_parameter()) return;
    in.parsed.fields["local"] = "1";
    in.parsed.fields["comm-type"] = "0";
  } else if (type == "stdio") {
    if (!no_parameter()) return;
    in.parsed.fields["local"] = "0";
  } else if (type == "socket" || type == "serial") {
    std::optional<long> handle = in.Unsigned(3, 0, kMaxDescriptor);
    if (!handle) return;
    in.parsed.fields["local"] = "0";
    in.parsed.fields["comm-type"] = type == "socket" ? "2" : "1";
    in.parsed.fields["comm-handle"] = std::to_string(*handle);
    // No producer is known to speak telnet on the socket it hands over.
    if (type == "socket") in.parsed.fields["raw-socket"] = "1";
  } else if (type == "winserial" || type == "uart" || type == "fossil") {
    in.Fail(2, "a " + type + " line (" + parameter +
                   ") is not one the door can use on this machine; give the door entry a socket, stdio or "
                   "serial line");
  } else {
    in.Fail(2, "the communications type \"" + type +
                   "\" is none of BBSDEV.DRP's (local, stdio, socket, serial, winserial, uart, fossil)");
  }
}

// Line 11: an RFC 3339 time in UTC ("Z"), the moment the BBS logs the caller
// off; seconds since 1970, or nullopt when it is not one.
std::optional<std::int64_t> LogoffTime(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text.size() < 20 || text[4] != '-' ||
      text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  std::size_t end = 19;
  if (text[end] == '.') {
    ++end;
    const std::size_t first = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == first) return std::nullopt;
  }
  if (end + 1 != text.size() || text[end] != 'Z') return std::nullopt;
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*month < 1 || *month > 12 || *day < 1 || *day > kDays[*month - 1] || (*month == 2 && *day == 29 && !leap) ||
      *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  // Days since 1970 of a civil date (the proleptic Gregorian calendar).
  const int y = *year - (*month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (*month + (*month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// Line 13: a BCP 47 language tag, in its outward form: subtags of one to
// eight letters and digits, the first of letters.
bool IsLanguageTag(std::string_view text) {
  std::size_t start = 0;
  for (int index = 0;; ++index) {
    const std::size_t end = std::min(text.find('-', start), text.size());
    const std::string_view subtag = text.substr(start, end - start);
    if (subtag.empty() || subtag.size() > 8) return false;
    for (char c : subtag) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      if (!letter && (index == 0 || c < '0' || c > '9')) return false;
    }
    if (end == text.size()) return true;
    start = end + 1;
  }
}

void ParseBbsDev(const Source& source, std::int64_t now_s, Parsed& parsed) {
  Reader in{source, parsed, {}};
  if (!SplitBbsDevLines(in)) return;
  bool exact = true;
  if (!Version(in, exact)) return;
  const int count = static_cast<int>(in.lines.size());
  if (count < kLines) {
    in.Fail(count + 1, "is missing (" + std::string(kLayout[count].what) + "); BBSDEV.DRP has 19 lines, this one " +
                           std::to_string(count));
    return;
  }
  if (exact && count > kLines) {
    in.Fail(kLines + 1, "is one too many: version 1.0 has 19 lines (only a later 1.x may add some)");
    return;
  }
  for (const LineSpec& row : kLayout) {
    if (!row.may_be_empty && in.Text(row.line).empty()) {
      in.Fail(row.line, std::string(row.what) + " is empty");
      return;
    }
  }
  Fields& fields = parsed.fields;
  CommLine(in);
  in.Unsigned(6, 1, kMaxWord);
  const std::optional<long> height = in.Unsigned(7, 1, kMaxWord);
  const std::optional<bool> ansi = in.YesNo(8);
  in.YesNo(9);
  if (in.parsed.problem) return;

  const std::string& logoff = in.Text(11);
  if (logoff.empty()) {
    // No logoff time: the BBS sets no limit, and the door counts the most
    // minutes it can.
    fields["time-left"] = std::to_string(kMaxMinutes);
  } else {
    const std::optional<std::int64_t> at = LogoffTime(logoff);
    if (!at) {
      in.Fail(11, "the logoff time \"" + logoff + "\" is not an RFC 3339 time in UTC (2027-01-04T20:00:00Z)");
      return;
    }
    if (*at <= now_s) {
      in.Fail(11, "the logoff time " + logoff + " has passed; the file is left from an earlier call");
      return;
    }
    fields["time-left"] = std::to_string(std::min<std::int64_t>((*at - now_s) / 60, kMaxMinutes));
  }

  const std::string charset = AsciiUpperCase(in.Text(12));
  if (charset == "UTF-8" || charset == "UTF8" || charset == "CSUTF8") {
    fields["utf8"] = "1";
  } else if (charset != "IBM437" && charset != "CP437" && charset != "437" && charset != "CSPC8CODEPAGE437") {
    in.Fail(12, "the character set " + in.Text(12) + " is not one the door speaks (UTF-8 or IBM437)");
    return;
  }
  if (!IsLanguageTag(in.Text(13))) {
    in.Fail(13, "the language \"" + in.Text(13) + "\" is not a BCP 47 tag (nl-NL)");
    return;
  }

  const std::string& access = in.Text(17);
  if (access == "sysop" || access == "cosysop") {
    fields["security"] = access == "sysop" ? std::to_string(kMaxWord) : std::to_string(kMaxWord - 1);
  } else {
    // A level above the door's highest is the highest.
    const std::string digits = access.find_first_not_of("0123456789") == std::string::npos ? access : "";
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
      in.Fail(17, "the access level \"" + access + "\" is neither sysop, cosysop nor an unsigned number");
      return;
    }
    fields["security"] = digits.size() > 5 || std::stol(digits) > kMaxWord ? std::to_string(kMaxWord) : digits;
  }
  const std::optional<long> node = in.Unsigned(18, 0, kMaxWord);
  in.YesNo(19);
  if (in.parsed.problem) return;

  // The texts go to the door in code page 437. The alias is the caller's
  // name only where no other file gives the real one.
  const std::string alias = Utf8TextToCp437(in.Text(4));
  fields["handle"] = alias;
  fields["bbs-id"] = in.Text(14);
  fields["bbs-name"] = Utf8TextToCp437(in.Text(15));
  fields["sysop-name"] = Utf8TextToCp437(in.Text(16));
  fields["ansi"] = *ansi ? "1" : "0";
  fields["screen-length"] = std::to_string(*height);
  fields["node"] = std::to_string(*node);
}

}  // namespace

const DropFormat kBbsDevFormat = {
    Kind::kBbsDev, "BBSDEV.DRP", true,
    [](const std::string& upper, std::size_t) { return upper == "BBSDEV.DRP"; },
    [](const Source& source, const ReadContext& context, Parsed& parsed) {
      ParseBbsDev(source, context.now_s, parsed);
      // The door's files and logs are code page 437; so is what is quoted.
      if (parsed.problem) parsed.problem->what = Utf8TextToCp437(parsed.problem->what);
    },
};

}  // namespace dropconv
