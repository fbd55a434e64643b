// BBSDEV.DRP: the files as its producers write them read into the caller,
// every line's good and bad values, and a call that rests on it alone.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/doorlaunch/door_launch.h"
#include "tools/dropconv/drop_convert.h"
#include "tools/dropconv/drop_format.h"

namespace {

using testing_support::Join;

// 2026-08-29 19:30:00 UTC: half an hour before the sample's logoff time.
constexpr std::int64_t kNow_s = 1788031800;

// A socket call laid out as the producers write it, CR LF; `edits` change
// one line each (1-based).
std::string Sample(const std::map<int, std::string>& edits = {}, const std::string& eol = "\r\n") {
  std::vector<std::string> lines = {"1.0",          "socket",         "5",
                                    "Jantje",       "550e8400-e29b-41d4-a716-446655440000",
                                    "80",           "25",             "Y",
                                    "N",            "1.332",          "2026-08-29T20:00:00Z",
                                    "IBM437",       "nl-NL",          "Synchronet 3.21",
                                    "De Verlichte Pixel", "Karel Dekker", "90",
                                    "2",            "Y"};
  for (const auto& [line, text] : edits) lines[static_cast<std::size_t>(line) - 1] = text;
  return Join(lines, eol);
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

dropconv::Parsed Read(const std::string& bytes, std::int64_t now_s = kNow_s) {
  return dropconv::ParseSource({dropconv::Kind::kBbsDev, "BBSDEV.DRP", bytes, {}}, dropconv::ReadContext{now_s});
}

std::optional<std::string> Field(const dropconv::Parsed& parsed, const char* name) {
  auto it = parsed.fields.find(name);
  if (it == parsed.fields.end()) return std::nullopt;
  return it->second;
}

TEST(BbsDevDrp, EachLineGivesTheDoorItsValue) {
  const dropconv::Parsed parsed = Read(Sample());
  ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
  const std::map<std::string, std::string> expected = {
      {"handle", "Jantje"},       {"bbs-name", "De Verlichte Pixel"}, {"sysop-name", "Karel Dekker"},
      {"bbs-id", "Synchronet 3.21"}, {"security", "90"},              {"node", "2"},
      {"time-left", "30"},        {"ansi", "1"},                      {"screen-length", "25"},
      {"local", "0"},             {"comm-type", "2"},                 {"comm-handle", "5"},
      {"raw-socket", "1"},
  };
  for (const auto& [field, value] : expected) EXPECT_EQ(Field(parsed, field.c_str()), value) << field;
  EXPECT_EQ(Field(parsed, "utf8"), std::nullopt);
}

// One row a value: what the door takes of it, or the line it is refused on.
struct LineCase {
  const char* what;
  std::string bytes;
  std::map<std::string, std::optional<std::string>> fields;  // nullopt: absent
  int refused_line = -1;                                       // -1: read
};

TEST(BbsDevDrp, EveryLinesGoodAndBadValues) {
  const std::vector<LineCase> cases = {
      // The file as a whole.
      {"LF line ends", Sample({}, "\n"), {{"handle", "Jantje"}}},
      {"no line end after the last line", Sample().substr(0, Sample().size() - 2), {{"handle", "Jantje"}}},
      {"a byte-order mark", "\xEF\xBB\xBF" + Sample(), {}, 1},
      {"invalid UTF-8", Sample({{4, "Jan\xFFtje"}}), {}, 4},
      {"an overlong UTF-8 form", Sample({{4, "Jan\xC0\xAEtje"}}), {}, 4},
      {"a bare carriage return", Sample({{16, "Karel\rDekker"}}), {}, 16},
      {"a control character", Sample({{15, "De\x01Pixel"}}), {}, 15},
      {"spaces around a line", Sample({{16, "Karel Dekker "}}), {}, 16},
      {"too few lines", Join({"1.0", "stdio", "", "Jantje"}, "\r\n"), {}, 5},
      // 1: the version.
      {"a later minor with a line more", Sample({{1, "1.7"}}) + "a line of 1.7\r\n", {{"handle", "Jantje"}}},
      {"1.0 with a line more", Sample() + "extra\r\n", {}, 20},
      {"a new major", Sample({{1, "2.0"}}), {}, 1},
      {"no minor", Sample({{1, "1"}}), {}, 1},
      {"a leading zero", Sample({{1, "1.01"}}), {}, 1},
      // 2 and 3: the line.
      {"local", Sample({{2, "local"}, {3, ""}}), {{"local", "1"}, {"comm-type", "0"}}},
      {"stdio", Sample({{2, "stdio"}, {3, ""}}), {{"local", "0"}, {"comm-type", std::nullopt}}},
      {"socket 0 is a descriptor", Sample({{3, "0"}}), {{"comm-handle", "0"}}},
      {"serial on a descriptor", Sample({{2, "serial"}, {3, "7"}}),
       {{"comm-type", "1"}, {"comm-handle", "7"}, {"raw-socket", std::nullopt}}},
      {"a parameter on stdio", Sample({{2, "stdio"}, {3, "5"}}), {}, 3},
      {"a parameter on local", Sample({{2, "local"}, {3, "0"}}), {}, 3},
      {"a socket without its descriptor", Sample({{3, ""}}), {}, 3},
      {"a socket of -1", Sample({{3, "-1"}}), {}, 3},
      {"winserial", Sample({{2, "winserial"}, {3, "1234"}}), {}, 2},
      {"uart", Sample({{2, "uart"}, {3, "03F8,4"}}), {}, 2},
      {"fossil", Sample({{2, "fossil"}, {3, "0"}}), {}, 2},
      {"an unknown type", Sample({{2, "websocket"}, {3, ""}}), {}, 2},
      {"a type in capitals", Sample({{2, "SOCKET"}}), {}, 2},
      // 4 and 5: the caller.
      {"a UTF-8 alias in code page 437", Sample({{4, "Jos\xC3\xA9"}}), {{"handle", "Jos\x82"}}},
      {"no alias", Sample({{4, ""}}), {}, 4},
      {"no user key", Sample({{5, ""}}), {}, 5},
      // 6 and 7: the screen.
      {"a width of 0", Sample({{6, "0"}}), {}, 6},
      {"a height of 65536", Sample({{7, "65536"}}), {}, 7},
      {"a height of 50", Sample({{7, "50"}}), {{"screen-length", "50"}}},
      // 8, 9 and 19: Y or N.
      {"no ANSI", Sample({{8, "N"}}), {{"ansi", "0"}}},
      {"a lower-case y", Sample({{8, "y"}}), {}, 8},
      {"RIP of yes", Sample({{9, "yes"}}), {}, 9},
      {"the operator's display of 1", Sample({{19, "1"}}), {}, 19},
      // 10: the CTerm version may be empty.
      {"no CTerm version", Sample({{10, ""}}), {{"handle", "Jantje"}}},
      // 11: the logoff time.
      {"no logoff time: no limit", Sample({{11, ""}}), {{"time-left", "32767"}}},
      {"a logoff time with fractions", Sample({{11, "2026-08-29T20:00:30.5Z"}}), {{"time-left", "30"}}},
      {"a logoff time in 59 seconds", Sample({{11, "2026-08-29T19:30:59Z"}}), {{"time-left", "0"}}},
      {"a logoff time past", Sample({{11, "2026-08-29T19:00:00Z"}}), {}, 11},
      {"a logoff time now", Sample({{11, "2026-08-29T19:30:00Z"}}), {}, 11},
      {"an offset instead of Z", Sample({{11, "2026-08-29T20:00:00+01:00"}}), {}, 11},
      {"a space instead of T", Sample({{11, "2026-08-29 20:00:00Z"}}), {}, 11},
      {"the 30th of February", Sample({{11, "2027-02-30T20:00:00Z"}}), {}, 11},
      // 12: the character set.
      {"UTF-8", Sample({{12, "UTF-8"}}), {{"utf8", "1"}}},
      {"utf-8 in small letters", Sample({{12, "utf-8"}}), {{"utf8", "1"}}},
      {"IBM437's alias cp437", Sample({{12, "cp437"}}), {{"utf8", std::nullopt}}},
      {"ISO-8859-1", Sample({{12, "ISO-8859-1"}}), {}, 12},
      {"no character set", Sample({{12, ""}}), {}, 12},
      // 13: the language.
      {"a language of one subtag", Sample({{13, "nl"}}), {{"handle", "Jantje"}}},
      {"no language", Sample({{13, ""}}), {}, 13},
      {"a language with an underscore", Sample({{13, "nl_NL"}}), {}, 13},
      // 14 to 16: the BBS.
      {"no BBS software", Sample({{14, ""}}), {}, 14},
      {"no board name", Sample({{15, ""}}), {}, 15},
      {"no sysop", Sample({{16, ""}}), {}, 16},
      // 17: the access level.
      {"sysop", Sample({{17, "sysop"}}), {{"security", "65535"}}},
      {"cosysop", Sample({{17, "cosysop"}}), {{"security", "65534"}}},
      {"a level above the door's", Sample({{17, "100000"}}), {{"security", "65535"}}},
      {"an access level by another name", Sample({{17, "operator"}}), {}, 17},
      {"a negative access level", Sample({{17, "-1"}}), {}, 17},
      // 18: the node.
      {"node 0", Sample({{18, "0"}}), {{"node", "0"}}},
      {"a negative node", Sample({{18, "-1"}}), {}, 18},
      {"a node above the door's", Sample({{18, "65536"}}), {}, 18},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const dropconv::Parsed parsed = Read(c.bytes);
    if (c.refused_line >= 0) {
      ASSERT_TRUE(parsed.problem);
      EXPECT_EQ(parsed.problem->line, c.refused_line) << parsed.problem->what;
      EXPECT_EQ(parsed.problem->exit_code, 4);
      EXPECT_EQ(parsed.problem->file, "BBSDEV.DRP");
      continue;
    }
    ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
    for (const auto& [field, value] : c.fields) EXPECT_EQ(Field(parsed, field.c_str()), value) << field;
  }
}

// The refusal names the value and why, in words a sysop can act on.
TEST(BbsDevDrp, ARefusalSaysWhatIsWrong) {
  const std::pair<std::string, std::string> cases[] = {
      {Sample({{11, "2026-08-29T19:00:00Z"}}), "the logoff time 2026-08-29T19:00:00Z has passed"},
      {Sample({{2, "fossil"}, {3, "0"}}), "a fossil line (0) is not one the door can use"},
      {Sample({{12, "KOI8-R"}}), "the character set KOI8-R is not one the door speaks (UTF-8 or IBM437)"},
      {Sample({{8, "y"}}), "ANSI \"y\" is not Y or N"},
  };
  for (const auto& [bytes, said] : cases) {
    const dropconv::Parsed parsed = Read(bytes);
    ASSERT_TRUE(parsed.problem);
    EXPECT_NE(parsed.problem->what.find(said), std::string::npos) << parsed.problem->what;
  }
}

// A call with only a BBSDEV.DRP: the alias is the caller's name, the board
// and sysop names reach the door's DORINFO1.DEF, the socket goes on raw and
// the line speaks UTF-8 when the file says so.
TEST(BbsDevDrp, ACallRestsOnItAlone) {
  dropconv::ConvertOptions options;
  options.now_s = kNow_s;
  const std::vector<dropconv::Source> sources = {
      {dropconv::Kind::kBbsDev, "BBSDEV.DRP", Sample({{12, "UTF-8"}, {4, "Jan de Vries"}}), kNow_s}};
  auto converted = dropconv::Convert(sources, options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
      << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
  const dropconv::Conversion& conversion = std::get<dropconv::Conversion>(converted);
  const std::vector<std::string> lines = CrLfLines(conversion.dorinfo);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "De Verlichte Pixel");
  EXPECT_EQ(lines[1], "Karel");
  EXPECT_EQ(lines[2], "Dekker");
  EXPECT_EQ(lines[6], "Jan");
  EXPECT_EQ(lines[7], "de Vries");
  EXPECT_EQ(lines[11], "30");
  EXPECT_EQ(conversion.exitinfo.Text(exitinfo::kName, exitinfo::kNameCapacity), "Jan de Vries");
  EXPECT_EQ(conversion.node, 2);
  EXPECT_TRUE(conversion.utf8);
  EXPECT_TRUE(conversion.raw_socket);
  EXPECT_EQ(conversion.comm_type, 2);
  EXPECT_EQ(conversion.comm_handle, 5);
  EXPECT_EQ(conversion.comm_line, 3);
  for (const std::string& note : conversion.notes) EXPECT_EQ(note.find("names no"), std::string::npos) << note;
}

// Beside a DOOR32.SYS of the same call, the real name there wins; the line
// and its character set are BBSDEV.DRP's, the more exact of the two.
TEST(BbsDevDrp, BesideADoor32SysTheRealNameIsDoor32s) {
  dropconv::ConvertOptions options;
  options.now_s = kNow_s;
  const std::string door32 =
      Join({"0", "-1", "38400", "Synchronet 3.21", "12", "Jan de Vries", "Jantje", "90", "45", "1", "2"}, "\r\n");
  auto converted = dropconv::Convert({{dropconv::Kind::kDoor32, "door32.sys", door32, kNow_s},
                                      {dropconv::Kind::kBbsDev, "bbsdev.drp", Sample({{12, "UTF-8"}}), kNow_s}},
                                     options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
      << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
  const dropconv::Conversion& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_EQ(conversion.used, (std::vector<std::string>{"bbsdev.drp", "door32.sys"}));
  EXPECT_EQ(conversion.exitinfo.Text(exitinfo::kName, exitinfo::kNameCapacity), "Jan de Vries");
  EXPECT_EQ(conversion.exitinfo.Text(exitinfo::kHandle, exitinfo::kHandleCapacity), "Jantje");
  EXPECT_FALSE(conversion.local);
  EXPECT_EQ(conversion.comm_type, 2);
  EXPECT_TRUE(conversion.utf8);
}

// The line vorn-run hands the door: the socket without telnet, ",utf8" for
// a UTF-8 terminal; the handle refused by its line, 3.
TEST(BbsDevDrp, TheDoorsLineComesFromLinesTwoAndThree) {
  int pair[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  dropconv::Conversion conversion;
  conversion.local = false;
  conversion.comm_type = 2;
  conversion.comm_handle = pair[0];
  conversion.comm_file = "BBSDEV.DRP";
  conversion.comm_line = 3;
  conversion.raw_socket = true;
  conversion.utf8 = true;
  doorlaunch::Options options;
  doorlaunch::FossilChoice choice = doorlaunch::ChooseFossil(conversion, options, nullptr);
  ASSERT_FALSE(choice.problem) << dropconv::ProblemText(*choice.problem);
  EXPECT_EQ(choice.value, "fd:" + std::to_string(pair[0]) + ",utf8");
  close(pair[0]);
  close(pair[1]);
  choice = doorlaunch::ChooseFossil(conversion, options, nullptr);
  ASSERT_TRUE(choice.problem);
  EXPECT_EQ(choice.problem->line, 3);
  // Standard I/O, as the BBS's FOSSIL or stdio.
  conversion.comm_type.reset();
  choice = doorlaunch::ChooseFossil(conversion, options, nullptr);
  EXPECT_EQ(choice.value, "stdio,utf8");
}

}  // namespace
