// DOOR.SYS: the 52 lines of the standard, its original 31, or a file cut
// after line 20. It gives the name and alias, the town and telephones, the
// security, the minutes left, ANSI, the page length, the node, the sysop
// and the counters the door shows; it cannot give the BBS's name, nor the
// line beyond "local or a port".
#include "tools/dropconv/drop_format.h"

#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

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

}  // namespace

const DropFormat kDoorSysFormat = {
    Kind::kDoorSys, "DOOR.SYS", true,
    [](const std::string& upper, std::size_t) { return upper == "DOOR.SYS"; },
    [](const Source& source, const ReadContext&, Parsed& parsed) { ReadTextFormat(source, parsed, ParseDoorSys); },
};

}  // namespace dropconv
