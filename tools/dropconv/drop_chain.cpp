// CHAIN.TXT, as WWIV writes it (and Talisman after it). It gives the real
// name and alias, the BBS and sysop names (for Talisman the only file that
// has them), the security, ANSI, local or remote, the seconds left and the
// port; it cannot give the node, the town or the telephone.
#include <algorithm>

#include "tools/dropconv/drop_format.h"
#include "tools/dropconv/drop_lines.h"

namespace dropconv {

namespace {

// Its lines: the user number, alias, real name, callsign, age, sex, gold,
// last call, columns, lines, security, co-sysop, sysop, ANSI, remote,
// seconds left ("3600.00"), three paths, the speed (KB for a local call),
// port, BBS, sysop, the time of logon, seconds on, uploaded K, uploads,
// downloaded K, downloads, and more the door does not use.
void ParseChain(LineReader& in, Fields& fields) {
  if (!in.Need(16, "the seconds left")) return;
  std::optional<long> security = in.Number(11, "the security level", 0, kMaxWord);
  std::optional<long> ansi = in.Number(14, "the ANSI flag", 0, 1);
  std::optional<long> remote = in.Number(15, "the remote flag", 0, 1);
  // WWIV writes the seconds with two decimals.
  std::string seconds_text = in.Text(16);
  if (const auto point = seconds_text.find('.'); point != std::string::npos &&
      seconds_text.find_first_not_of("0123456789", point + 1) == std::string::npos) {
    seconds_text.resize(point);
  }
  std::optional<long> seconds = Decimal(seconds_text);
  if (!seconds || *seconds < 0) in.Fail(16, "the seconds left \"" + in.Text(16) + "\" is not a number of seconds");
  if (in.Failed()) return;
  const std::string alias = in.Text(2);
  const std::string real_name = in.Text(3);
  if (alias.empty() && real_name.empty()) {
    in.Fail(3, "the caller's name is empty (lines 2 and 3)");
    return;
  }
  SetName(fields, real_name.empty() ? alias : real_name);
  if (!alias.empty()) fields["handle"] = alias;
  fields["security"] = std::to_string(*security);
  fields["ansi"] = *ansi == 1 ? "1" : "0";
  fields["local"] = *remote == 0 ? "1" : "0";
  fields["time-left"] = std::to_string(std::min(*seconds / 60, kMaxMinutes));
  if (std::optional<long> lines = Decimal(in.Text(10)); lines && *lines > 0 && *lines <= kMaxWord) {
    fields["screen-length"] = std::to_string(*lines);
  }
  if (std::optional<long> baud = Decimal(in.Text(20)); baud && *baud >= 0) fields["baud-rate"] = std::to_string(*baud);
  if (std::optional<long> port = Decimal(in.Text(21)); port && *port > 0 && *remote == 1) {
    fields["port"] = std::to_string(*port);
  }
  in.TextField(22, "bbs-name");
  in.TextField(23, "sysop-name");
  in.Counter(26, "uploads-k");
  in.Counter(27, "uploads");
  in.Counter(28, "downloads-k");
  in.Counter(29, "downloads");
}

}  // namespace

const DropFormat kChainFormat = {
    Kind::kChain, "CHAIN.TXT", true,
    [](const std::string& upper, std::size_t) { return upper == "CHAIN.TXT"; },
    [](const Source& source, const ReadContext&, Parsed& parsed) { ReadTextFormat(source, parsed, ParseChain); },
};

}  // namespace dropconv
