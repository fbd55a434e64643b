#include "tools/dropconv/drop_write.h"

#include <ctime>
#include <vector>

#include "platform/dos/cp437.h"
#include "tools/dropconv/drop_lines.h"

namespace dropwrite {

namespace {

std::string Join(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct Date {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
Date UtcDate(std::int64_t seconds) {
  const auto at = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&at, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string MmDdYy(const Date& d) { return Two(d.month) + "/" + Two(d.day) + "/" + Two(d.year % 100); }
std::string HhMm(const Date& d) { return Two(d.hour) + ":" + Two(d.minute); }

std::string Alias(const Caller& caller) { return caller.alias.empty() ? caller.name : caller.alias; }

// The legacy formats count in minutes and code page 437.
std::string LegacyProblem(const Caller& caller) {
  if (std::string problem = CheckCaller(caller); !problem.empty()) return problem;
  if (!IsNumber(caller.security)) return "the security \"" + caller.security + "\" is not a number";
  if (!caller.time_left_min) return "this drop file cannot say \"no time limit\": give the minutes left";
  return {};
}

struct Cp437Texts {
  std::string name, alias, town, phone, bbs_name, sysop, bbs_software;
};
Cp437Texts LegacyTexts(const Caller& caller) {
  return {ToCp437(caller.name),     ToCp437(Alias(caller)), ToCp437(caller.town),         ToCp437(caller.phone),
          ToCp437(caller.bbs_name), ToCp437(caller.sysop),  ToCp437(caller.bbs_software)};
}

}  // namespace

std::string CheckCaller(const Caller& caller) {
  if (caller.name.empty()) return "the caller's name is empty: give --name";
  const std::pair<const char*, const std::string*> texts[] = {
      {"name", &caller.name},         {"alias", &caller.alias},       {"town", &caller.town},
      {"phone", &caller.phone},       {"bbs-name", &caller.bbs_name}, {"sysop", &caller.sysop},
      {"bbs-software", &caller.bbs_software}, {"charset", &caller.charset}, {"language", &caller.language},
  };
  for (const auto& [what, text] : texts) {
    for (char c : *text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) return std::string("the ") + what + " holds a control character";
    }
  }
  if (caller.line == Line::kSocket && caller.handle < 0) return "a socket needs its descriptor: give --handle N";
  if (caller.node < 0 || caller.time_left_min.value_or(0) < 0) return "the node and the minutes left are not negative";
  return {};
}

std::string ToCp437(std::string_view text) { return dropconv::Utf8TextToCp437(text); }

std::string Rfc3339Utc(std::int64_t seconds) {
  const Date d = UtcDate(seconds);
  return std::to_string(d.year) + "-" + Two(d.month) + "-" + Two(d.day) + "T" + Two(d.hour) + ":" + Two(d.minute) +
         ":" + Two(d.second) + "Z";
}

// DOOR32.SYS, 11 lines: comm type (0 local, 2 telnet), handle, baud rate,
// BBS software, user record, real name, alias, security, minutes left,
// emulation (1 ANSI), node. A door on standard I/O is written as Mystic
// writes it on Linux: comm type 2 on descriptor 0.
Written Door32Sys(const Caller& caller) {
  if (std::string problem = LegacyProblem(caller); !problem.empty()) return {"", problem};
  const Cp437Texts t = LegacyTexts(caller);
  const bool local = caller.line == Line::kLocal;
  const long handle = caller.line == Line::kSocket ? caller.handle : 0;
  return {Join({local ? "0" : "2", std::to_string(handle), std::to_string(caller.baud), t.bbs_software,
                std::to_string(caller.user_number), t.name, t.alias, caller.security,
                std::to_string(*caller.time_left_min), caller.ansi ? "1" : "0", std::to_string(caller.node)},
               "\r\n"),
          ""};
}

// DOOR.SYS, the 52 lines of the standard; what the caller's values do not
// give is left empty or zero rather than made up.
Written DoorSys(const Caller& caller) {
  if (std::string problem = LegacyProblem(caller); !problem.empty()) return {"", problem};
  const Cp437Texts t = LegacyTexts(caller);
  const Date today = UtcDate(caller.now_s);
  const std::string baud = std::to_string(caller.baud);
  const std::string minutes = std::to_string(*caller.time_left_min);
  const std::vector<std::string> lines = {
      caller.line == Line::kLocal ? "COM0:" : "COM1:",  // 1 port
      baud, "8", std::to_string(caller.node), baud,      // 2-5 speed, parity, node, DTE rate
      "Y", "N", "Y", "Y",                                // 6-9 screen, printer, page bell, caller alarm
      t.name, t.town, t.phone, "",                       // 10-13 name, town, home and data telephone
      "", caller.security, "1", MmDdYy(today),           // 14-17 password, security, times on, last call
      std::to_string(*caller.time_left_min * 60), minutes,  // 18, 19 seconds and minutes left
      caller.ansi ? "GR" : "NG", std::to_string(caller.screen_length), "N",  // 20-22 graphics, page length, expert
      "", "", "", std::to_string(caller.user_number),    // 23-26 conferences, expiration, user record
      "Z", "0", "0", "0", "0",                           // 27-31 protocol, uploads, downloads, K today, K limit
      "", "", "", t.sysop, t.alias,                      // 32-36 birth date, two paths, sysop, alias
      "", "Y", caller.ansi ? "N" : "Y", "Y", "7", "0",   // 37-42 event, error correction, ANSI in NG, locking,
                                                         //       colour, time credits
      "", HhMm(today), "", "0", "0", "0", "0", "", "0", "0",  // 43-52 scan date, call time, last call, files,
                                                              //       K up and down, comment, doors, messages
  };
  return {Join(lines, "\r\n"), ""};
}

// CHAIN.TXT as WWIV 5 writes it (and Talisman after it): the user number,
// alias, real name, callsign, age, sex, gold, last call, columns, lines,
// security, co-sysop, sysop, ANSI, remote, seconds left, three paths, the
// speed (or KB for a local call), port, BBS, sysop, the time of logon, the
// seconds on, the transfer counts, parity, port speed, network node, three
// flags and the access sets.
Written ChainTxt(const Caller& caller) {
  if (std::string problem = LegacyProblem(caller); !problem.empty()) return {"", problem};
  const Cp437Texts t = LegacyTexts(caller);
  const Date now = UtcDate(caller.now_s);
  const bool local = caller.line == Line::kLocal;
  const std::string seconds = std::to_string(*caller.time_left_min * 60);
  const std::vector<std::string> lines = {
      std::to_string(caller.user_number), t.alias, t.name, "", "0", "M", "      0.00", MmDdYy(now),  // 1-8
      std::to_string(caller.screen_width), std::to_string(caller.screen_length), caller.security,  // 9-11
      "0", "0", caller.ansi ? "1" : "0", local ? "0" : "1",                                     // 12-15
      std::string(seconds.size() < 8 ? 8 - seconds.size() : 0, ' ') + seconds + ".00",          // 16
      "", "", "",                                                                               // 17-19
      local ? "KB" : std::to_string(caller.baud), local ? "0" : "1", t.bbs_name, t.sysop,       // 20-23
      std::to_string(now.hour * 3600 + now.minute * 60 + now.second), "0",                      // 24, 25
      "0", "0", "0", "0", "8N1", std::to_string(caller.baud), "0",                              // 26-32
      "N", "N", "N", "0", "0",                                                                  // 33-37
  };
  return {Join(lines, "\r\n"), ""};
}

// BBSDEV.DRP version 1.0: 19 lines of UTF-8, CR LF. The logoff time is the
// moment the minutes left run out; none is an empty line.
Written BbsDevDrp(const Caller& caller) {
  if (std::string problem = CheckCaller(caller); !problem.empty()) return {"", problem};
  const std::string texts[] = {caller.name, caller.alias, caller.bbs_name, caller.sysop, caller.bbs_software};
  for (const std::string& text : texts) {
    for (std::string_view rest = text; !rest.empty();) {
      const Utf8Step step = DecodeUtf8(rest);
      if (step.kind != Utf8Step::Kind::kCharacter) return {"", "BBSDEV.DRP is UTF-8: \"" + text + "\" is not"};
      rest.remove_prefix(step.length);
    }
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
      return {"", "a BBSDEV.DRP line has no spaces around it: \"" + text + "\""};
    }
  }
  if (caller.bbs_name.empty() || caller.sysop.empty() || caller.bbs_software.empty()) {
    return {"", "BBSDEV.DRP names the BBS, its sysop and its software: give --bbs-name and --sysop"};
  }
  if (!IsNumber(caller.security) && caller.security != "sysop" && caller.security != "cosysop") {
    return {"", "the security \"" + caller.security + "\" is neither a number nor sysop or cosysop"};
  }
  const char* comm = caller.line == Line::kLocal ? "local" : caller.line == Line::kStdio ? "stdio" : "socket";
  const std::string parameter = caller.line == Line::kSocket ? std::to_string(caller.handle) : "";
  const std::string logoff = caller.time_left_min ? Rfc3339Utc(caller.now_s + *caller.time_left_min * 60) : "";
  const std::vector<std::string> lines = {
      "1.0", comm, parameter, Alias(caller), std::to_string(caller.user_number),       // 1-5
      std::to_string(caller.screen_width), std::to_string(caller.screen_length),       // 6, 7
      caller.ansi ? "Y" : "N", "N", "", logoff, caller.charset, caller.language,       // 8-13
      caller.bbs_software, caller.bbs_name, caller.sysop, caller.security,             // 14-17
      std::to_string(caller.node), "N",                                                // 18, 19
  };
  return {Join(lines, "\r\n"), ""};
}

}  // namespace dropwrite
