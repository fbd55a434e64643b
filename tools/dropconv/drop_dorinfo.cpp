// DORINFOn.DEF: 12 lines (a 13th, the FOSSIL flag, is not used), n the node
// in decimal or hex, or ENiGMA½'s 0 for node 10 and a, b, ... from 11. It
// gives the BBS, the sysop, the port, the speed, the caller's first and
// last name, town, ANSI, security and minutes left; it cannot give the
// alias, the telephone or the line beyond "local or a port".
#include "tools/dropconv/drop_format.h"

#include <algorithm>

#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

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
  if (std::optional<long> baud = Decimal(in.Text(5).substr(0, in.Text(5).find_first_not_of("0123456789")))) {
    fields["baud-rate"] = std::to_string(*baud);
  }
  fields["first-name"] = first;
  fields["last-name"] = last;
  SetName(fields, last.empty() ? first : first + " " + last);
  in.TextField(9, "location");
  fields["ansi"] = *graphics != 0 ? "1" : "0";
  fields["security"] = std::to_string(*security);
  fields["time-left"] = std::to_string(std::min(*minutes, kMaxMinutes));
}

}  // namespace

const DropFormat kDorinfoFormat = {
    Kind::kDorinfo, "DORINFOn.DEF", true,
    [](const std::string& upper, std::size_t) {
      if (upper.size() < 12 || upper.size() > 14 || upper.rfind("DORINFO", 0) != 0 ||
          upper.compare(upper.size() - 4, 4, ".DEF") != 0) {
        return false;
      }
      const std::string n = upper.substr(7, upper.size() - 11);
      return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    },
    [](const Source& source, const ReadContext&, Parsed& parsed) {
      ReadTextFormat(source, parsed, ParseDorinfo);
      // DORINFOn.DEF: n is the node, where it is written in decimal.
      const std::string n = source.name.size() > 11 ? source.name.substr(7, source.name.size() - 11) : "";
      if (!parsed.problem && !n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
        parsed.fields["node"] = std::to_string(std::stol(n));
      }
    },
};

}  // namespace dropconv
