// DOOR32.SYS: 11 lines, for a door on a socket or serial handle it inherits.
// It gives the line (comm type and handle), the name and alias, the
// security, the minutes left, ANSI and the node; it cannot give the town,
// the telephone, the sysop or the BBS's name (line 4 is its software).
#include "tools/dropconv/drop_format.h"

#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

// DOOR32.SYS, 11 lines: comm type, handle, baud rate, BBS software, user
// record, real name, alias, security, minutes left, emulation, node.
void ParseDoor32(LineReader& in, Fields& fields) {
  if (!in.Need(11, "the node number")) return;
  std::optional<long> type = in.Number(1, "the comm type", 0, 2);
  std::optional<long> handle = in.Number(2, "the comm handle", -1, 1L << 30);
  std::optional<long> baud = in.Number(3, "the baud rate", 0, 999999999);
  std::optional<long> security = in.Number(8, "the security level", 0, kMaxWord);
  std::optional<long> minutes = in.Number(9, "the time left", 0, 999999999);
  std::optional<long> emulation = in.Number(10, "the emulation", 0, 4);
  std::optional<long> node = in.Number(11, "the node number", 0, kMaxWord);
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
  SetName(fields, real_name.empty() ? alias : real_name);
  if (!alias.empty()) fields["handle"] = alias;
  fields["security"] = std::to_string(*security);
  fields["time-left"] = std::to_string(std::min(minutes_left, kMaxMinutes));
  fields["ansi"] = *emulation >= 1 ? "1" : "0";
  fields["node"] = std::to_string(*node);
}

}  // namespace

const DropFormat kDoor32Format = {
    Kind::kDoor32, "DOOR32.SYS", true,
    [](const std::string& upper, std::size_t) { return upper == "DOOR32.SYS"; },
    [](const Source& source, const ReadContext&, Parsed& parsed) { ReadTextFormat(source, parsed, ParseDoor32); },
};

}  // namespace dropconv
