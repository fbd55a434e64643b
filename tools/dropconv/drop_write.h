// Writes the text drop files today's BBS packages leave for a door, for one
// caller given by readable values: DOOR32.SYS, DOOR.SYS, CHAIN.TXT and
// BBSDEV.DRP, each laid out as the packages write it. mkdropfiles uses them
// to make a session by hand; the tests read them back with vorn-run's reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dropwrite {

// How the caller is reached, as the BBS hands the line to the door.
enum class Line {
  kLocal,   // the caller at the BBS's own screen
  kStdio,   // the door's standard input and output
  kSocket,  // an inherited socket descriptor
};

struct Caller {
  std::string name;          // the real name; UTF-8 (or code page 437 bytes)
  std::string alias;         // empty: the name
  std::string town;
  std::string phone;         // the home telephone
  std::string security = "10";  // a number; BBSDEV.DRP also takes sysop, cosysop
  std::optional<long> time_left_min = 60;  // none: no limit (BBSDEV.DRP alone)
  long node = 1;
  bool ansi = true;
  long screen_width = 80;
  long screen_length = 24;
  long baud = 38400;
  Line line = Line::kLocal;
  long handle = -1;          // the socket's descriptor, for kSocket
  std::string bbs_name;
  std::string sysop;
  std::string bbs_software;  // DOOR32.SYS line 4, BBSDEV.DRP line 14
  long user_number = 1;      // the user record; BBSDEV.DRP's user key
  std::string charset = "IBM437";  // BBSDEV.DRP line 12: IBM437 or UTF-8
  std::string language = "nl-NL";  // BBSDEV.DRP line 13
  std::int64_t now_s = 0;    // the moment of the call (seconds since 1970, UTC)
};

struct Written {
  std::string bytes;
  std::string problem;  // empty when written
};

// What is wrong with the values for that format (a text that would break a
// line, a number that is not one), or empty.
std::string CheckCaller(const Caller& caller);

Written Door32Sys(const Caller& caller);
Written DoorSys(const Caller& caller);
Written ChainTxt(const Caller& caller);
Written BbsDevDrp(const Caller& caller);

// Code page 437 bytes of a UTF-8 text: a character the code page lacks
// becomes "?". A text that is not UTF-8 is taken as code page 437 already.
std::string ToCp437(std::string_view text);

// The moment as RFC 3339 in UTC with "Z" (2027-01-04T20:00:00Z).
std::string Rfc3339Utc(std::int64_t seconds);

}  // namespace dropwrite
