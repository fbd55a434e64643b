// CHAIN.TXT as WWIV and Talisman write it: the caller, the BBS and its
// sysop, the seconds left; its lines that steer the call refused when
// wrong; and Talisman's three files of one call merged.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/dropconv/drop_convert.h"

namespace {

using testing_support::Join;

// WWIV 5: the numbers printf'd, the seconds left as "%8ld.00", LF.
std::vector<std::string> WwivChain() {
  return {"2",     "JAN JANSEN", "Jan Jansen", "",           "35",  "M",          "      0.00", "01/03/27",
          "80",    "25",         "10",         "0",          "0",   "1",          "1",          "     480.00",
          "/bbs/gfiles/", "/bbs/data/", "LOG.TMP", "38400", "1",  "My WWIV BBS", "The New Sysop", "72000",
          "120",   "5050",       "22",         "42",         "1",   "8N1",        "38400",      "0",
          "N",     "N",          "N",          "0",          "0"};
}

// Talisman: its launcher's 32 lines, CR LF; the BBS and the sysop on 22, 23.
std::vector<std::string> TalismanChain() {
  return {"2",    "jan",          "Jan Jansen", "NONE", "21", "M", "0",      "01/01/71", "80", "25", "0",
          "0",    "0",            "1",          "1",    "3600", "/bbs/gfiles", "/bbs/temp", "NOLOG", "115200",
          "1",    "De Donateur BBS", "Piet Sysop", "0", "0", "0", "0",     "0",        "0",  "8N1", "115200", "0"};
}

std::vector<std::string> With(std::vector<std::string> lines, std::size_t line, const std::string& text) {
  lines[line - 1] = text;
  return lines;
}

std::vector<std::string> First(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

dropconv::Parsed Read(const std::string& bytes) {
  return dropconv::ParseSource({dropconv::Kind::kChain, "CHAIN.TXT", bytes, {}});
}

struct ChainCase {
  const char* what;
  std::string bytes;
  std::map<std::string, std::optional<std::string>> fields;
  int refused_line = -1;
};

TEST(ChainTxt, AsWwivAndTalismanWriteIt) {
  const std::vector<ChainCase> cases = {
      {"WWIV",
       Join(WwivChain(), "\n"),
       {{"name", "Jan Jansen"},
        {"handle", "JAN JANSEN"},
        {"bbs-name", "My WWIV BBS"},
        {"sysop-name", "The New Sysop"},
        {"security", "10"},
        {"ansi", "1"},
        {"local", "0"},
        {"time-left", "8"},
        {"screen-length", "25"},
        {"port", "1"},
        {"uploads-k", "5050"},
        {"downloads", "1"},
        {"node", std::nullopt}}},
      {"Talisman",
       Join(TalismanChain(), "\r\n"),
       {{"name", "Jan Jansen"}, {"handle", "jan"}, {"bbs-name", "De Donateur BBS"}, {"sysop-name", "Piet Sysop"},
        {"time-left", "60"}, {"local", "0"}}},
      {"a local call, KB for the speed", Join(With(With(WwivChain(), 15, "0"), 20, "KB"), "\n"),
       {{"local", "1"}, {"baud-rate", std::nullopt}, {"port", std::nullopt}}},
      {"seconds with fractions", Join(With(WwivChain(), 16, "  2225.78"), "\n"), {{"time-left", "37"}}},
      {"no real name: the alias", Join(With(WwivChain(), 3, ""), "\n"), {{"name", "JAN JANSEN"}}},
      {"cut after the seconds left", Join(First(WwivChain(), 16), "\n"),
       {{"name", "Jan Jansen"}, {"bbs-name", std::nullopt}}},
      {"too short for the seconds left",
       Join(First(WwivChain(), 15), "\n"), {}, 16},
      {"seconds that are no number", Join(With(WwivChain(), 16, "veel"), "\n"), {}, 16},
      {"negative seconds", Join(With(WwivChain(), 16, "-60.00"), "\n"), {}, 16},
      {"a security that is no number", Join(With(WwivChain(), 11, "hoog"), "\n"), {}, 11},
      {"an ANSI flag of 2", Join(With(WwivChain(), 14, "2"), "\n"), {}, 14},
      {"a remote flag of Y", Join(With(WwivChain(), 15, "Y"), "\n"), {}, 15},
      {"no name at all", Join(With(With(WwivChain(), 2, ""), 3, ""), "\n"), {}, 3},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    const dropconv::Parsed parsed = Read(c.bytes);
    if (c.refused_line >= 0) {
      ASSERT_TRUE(parsed.problem);
      EXPECT_EQ(parsed.problem->line, c.refused_line) << parsed.problem->what;
      EXPECT_EQ(parsed.problem->exit_code, 4);
      continue;
    }
    ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
    for (const auto& [field, value] : c.fields) {
      auto it = parsed.fields.find(field);
      EXPECT_EQ(it == parsed.fields.end() ? std::nullopt : std::optional<std::string>(it->second), value) << field;
    }
  }
}

// Talisman's three files of one call: CHAIN.TXT alone names the BBS and the
// sysop, so the door's DORINFO1.DEF has them; DOOR.SYS's zeros for the
// telephone are left out.
TEST(ChainTxt, TalismansThreeFilesGiveTheBbsName) {
  const std::string door32 =
      Join({"2", "5", "38400", "Talisman v0.45-3f2a1b", "2", "Jan Jansen", "jan", "10", "60", "1", "1"}, "\r\n");
  std::vector<std::string> door_sys = {
      "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Jan Jansen", "Amsterdam", "00-0000-0000",
      "00-0000-0000", "SECRET", "10", "3", "01-01-1971", "3600", "999", "GR", "25", "N", "", "", "", "2", "",
      "0", "0", "0", "99999", "01-01-1971", "", "", "Piet Sysop", "jan", "none", "Y", "N", "Y", "7", "0",
      "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0"};
  dropconv::ConvertOptions options;
  options.now_s = 1'800'000'000;
  auto converted = dropconv::Convert({{dropconv::Kind::kChain, "chain.txt", Join(TalismanChain(), "\r\n"), options.now_s},
                                      {dropconv::Kind::kDoor32, "door32.sys", door32, options.now_s},
                                      {dropconv::Kind::kDoorSys, "door.sys", Join(door_sys, "\r\n"), options.now_s}},
                                     options);
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
      << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
  const dropconv::Conversion& conversion = std::get<dropconv::Conversion>(converted);
  EXPECT_EQ(conversion.used, (std::vector<std::string>{"door32.sys", "door.sys", "chain.txt"}));
  EXPECT_EQ(conversion.dorinfo.substr(0, conversion.dorinfo.find("\r\n")), "De Donateur BBS");
  EXPECT_NE(conversion.dorinfo.find("\r\nPiet\r\nSysop\r\n"), std::string::npos) << conversion.dorinfo;
  EXPECT_EQ(conversion.exitinfo.Text(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity), "");
  EXPECT_EQ(conversion.exitinfo.Text(exitinfo::kLocation, exitinfo::kLocationCapacity), "Amsterdam");
  // The least time of the three: 60 minutes (DOOR.SYS says 999).
  EXPECT_NE(conversion.dorinfo.find("\r\n60\r\n"), std::string::npos) << conversion.dorinfo;
  for (const std::string& note : conversion.notes) EXPECT_EQ(note.find("names no"), std::string::npos) << note;
}

}  // namespace
