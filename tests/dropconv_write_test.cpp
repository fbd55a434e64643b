// The drop files mkdropfiles writes: each format's lines as the packages lay
// them out, read back with vorn-run's own reader, and values that would make
// a broken file refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/dropconv/drop_convert.h"
#include "tools/dropconv/drop_format.h"
#include "tools/dropconv/drop_write.h"

namespace {

using dropwrite::Caller;
using dropwrite::Line;
using testing_support::ReadFileBytes;

// 2027-01-04 20:00:00 UTC.
constexpr std::int64_t kNow_s = 1799092800;

Caller Jan(Line line) {
  Caller caller;
  caller.name = "Jan de Vries";
  caller.alias = "jantje";
  caller.town = "Utrecht";
  caller.phone = "030-1234567";
  caller.security = "30";
  caller.time_left_min = 45;
  caller.node = 3;
  caller.line = line;
  caller.handle = line == Line::kSocket ? 7 : -1;
  caller.bbs_name = "De Verlichte Pixel";
  caller.sysop = "Karel Dekker";
  caller.bbs_software = "mkdropfiles test";
  caller.now_s = kNow_s;
  return caller;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
  return lines;
}

struct LayoutCase {
  const char* what;
  dropwrite::Written (*write)(const Caller&);
  Line line;
  std::size_t line_count;
  std::map<int, std::string> lines;  // line number -> text
};

TEST(DropWrite, EachFormatLaysItsLinesOutAsThePackagesDo) {
  const LayoutCase cases[] = {
      {"DOOR32.SYS on a socket", dropwrite::Door32Sys, Line::kSocket, 11,
       {{1, "2"}, {2, "7"}, {4, "mkdropfiles test"}, {6, "Jan de Vries"}, {7, "jantje"}, {8, "30"}, {9, "45"},
        {10, "1"}, {11, "3"}}},
      // Mystic's door on standard I/O: telnet on descriptor 0.
      {"DOOR32.SYS on standard I/O", dropwrite::Door32Sys, Line::kStdio, 11, {{1, "2"}, {2, "0"}}},
      {"DOOR32.SYS local", dropwrite::Door32Sys, Line::kLocal, 11, {{1, "0"}, {2, "0"}}},
      {"DOOR.SYS", dropwrite::DoorSys, Line::kStdio, 52,
       {{1, "COM1:"}, {4, "3"}, {10, "Jan de Vries"}, {11, "Utrecht"}, {12, "030-1234567"}, {13, ""},
        {15, "30"}, {17, "01/04/27"}, {18, "2700"}, {19, "45"}, {20, "GR"}, {21, "24"}, {35, "Karel Dekker"},
        {36, "jantje"}, {44, "20:00"}}},
      {"DOOR.SYS local", dropwrite::DoorSys, Line::kLocal, 52, {{1, "COM0:"}}},
      {"CHAIN.TXT", dropwrite::ChainTxt, Line::kStdio, 37,
       {{1, "1"}, {2, "jantje"}, {3, "Jan de Vries"}, {9, "80"}, {10, "24"}, {11, "30"}, {14, "1"}, {15, "1"},
        {16, "    2700.00"}, {20, "38400"}, {22, "De Verlichte Pixel"}, {23, "Karel Dekker"}, {24, "72000"}}},
      {"CHAIN.TXT local", dropwrite::ChainTxt, Line::kLocal, 37, {{15, "0"}, {20, "KB"}}},
      {"BBSDEV.DRP on a socket", dropwrite::BbsDevDrp, Line::kSocket, 19,
       {{1, "1.0"}, {2, "socket"}, {3, "7"}, {4, "jantje"}, {5, "1"}, {6, "80"}, {7, "24"}, {8, "Y"}, {9, "N"},
        {10, ""}, {11, "2027-01-04T20:45:00Z"}, {12, "IBM437"}, {13, "nl-NL"}, {14, "mkdropfiles test"},
        {15, "De Verlichte Pixel"}, {16, "Karel Dekker"}, {17, "30"}, {18, "3"}, {19, "N"}}},
      {"BBSDEV.DRP on standard I/O", dropwrite::BbsDevDrp, Line::kStdio, 19, {{2, "stdio"}, {3, ""}}},
      {"BBSDEV.DRP local", dropwrite::BbsDevDrp, Line::kLocal, 19, {{2, "local"}, {3, ""}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const dropwrite::Written written = c.write(Jan(c.line));
    ASSERT_EQ(written.problem, "");
    const std::vector<std::string> lines = LinesOf(written.bytes);
    ASSERT_EQ(lines.size(), c.line_count);
    for (const auto& [number, text] : c.lines) EXPECT_EQ(lines[number - 1], text) << "line " << number;
  }
}

TEST(DropWrite, BbsDevDrpWithoutATimeLimitLeavesTheLogoffTimeEmpty) {
  Caller caller = Jan(Line::kStdio);
  caller.time_left_min = std::nullopt;
  caller.security = "sysop";
  caller.charset = "UTF-8";
  const std::vector<std::string> lines = LinesOf(dropwrite::BbsDevDrp(caller).bytes);
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "UTF-8");
  EXPECT_EQ(lines[16], "sysop");
  // The legacy formats count minutes and have no "no limit".
  EXPECT_NE(dropwrite::DoorSys(caller).problem, "");
}

// The legacy formats are code page 437; BBSDEV.DRP is UTF-8.
TEST(DropWrite, NamesAreCodePage437InTheLegacyFilesAndUtf8InBbsDevDrp) {
  EXPECT_EQ(dropwrite::ToCp437("Jos\xC3\xA9 M\xC3\xBCller"), "Jos\x82 M\x81ller");
  EXPECT_EQ(dropwrite::ToCp437("\xE2\x82\xAC 5"), "? 5");                     // no euro sign in 437
  EXPECT_EQ(dropwrite::ToCp437("Jos\x82"), "Jos\x82");                       // already 437
  Caller caller = Jan(Line::kStdio);
  caller.name = "Jos\xC3\xA9 de Vries";
  EXPECT_EQ(LinesOf(dropwrite::DoorSys(caller).bytes)[9], "Jos\x82 de Vries");
  caller.alias = "";
  EXPECT_EQ(LinesOf(dropwrite::BbsDevDrp(caller).bytes)[3], "Jos\xC3\xA9 de Vries");
}

TEST(DropWrite, ValuesThatWouldBreakAFileAreRefused) {
  struct Refusal {
    const char* what;
    dropwrite::Written (*write)(const Caller&);
    void (*change)(Caller&);
  };
  const Refusal refusals[] = {
      {"no name", dropwrite::Door32Sys, [](Caller& c) { c.name = ""; }},
      {"a line break in the town", dropwrite::DoorSys, [](Caller& c) { c.town = "Utrecht\r\nCOM0:"; }},
      {"a socket without its descriptor", dropwrite::Door32Sys,
       [](Caller& c) { c.line = Line::kSocket, c.handle = -1; }},
      {"a security that is no number", dropwrite::ChainTxt, [](Caller& c) { c.security = "sysop"; }},
      {"code page 437 in BBSDEV.DRP", dropwrite::BbsDevDrp, [](Caller& c) { c.name = "Jos\x82"; }},
      {"no BBS in BBSDEV.DRP", dropwrite::BbsDevDrp, [](Caller& c) { c.bbs_name = ""; }},
      {"spaces around a BBSDEV.DRP line", dropwrite::BbsDevDrp, [](Caller& c) { c.sysop = "Karel "; }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    Caller caller = Jan(Line::kStdio);
    r.change(caller);
    const dropwrite::Written written = r.write(caller);
    EXPECT_NE(written.problem, "");
    EXPECT_EQ(written.bytes, "");
  }
}

// vorn-run's reader takes back what was written: the caller, the line, the
// time and the node.
TEST(DropWrite, VornRunReadsTheFilesBack) {
  struct ReadBack {
    dropconv::Kind kind;
    const char* name;
    dropwrite::Written (*write)(const Caller&);
    std::map<std::string, std::string> fields;
  };
  const ReadBack cases[] = {
      {dropconv::Kind::kDoor32, "DOOR32.SYS", dropwrite::Door32Sys,
       {{"name", "Jan de Vries"}, {"handle", "jantje"}, {"security", "30"}, {"time-left", "45"}, {"node", "3"},
        {"comm-type", "2"}, {"comm-handle", "7"}, {"ansi", "1"}, {"bbs-id", "mkdropfiles test"}}},
      {dropconv::Kind::kDoorSys, "DOOR.SYS", dropwrite::DoorSys,
       {{"name", "Jan de Vries"}, {"handle", "jantje"}, {"location", "Utrecht"}, {"voice-phone", "030-1234567"},
        {"security", "30"}, {"time-left", "45"}, {"node", "3"}, {"local", "0"}, {"ansi", "1"},
        {"sysop-name", "Karel Dekker"}, {"screen-length", "24"}}},
      {dropconv::Kind::kChain, "CHAIN.TXT", dropwrite::ChainTxt,
       {{"name", "Jan de Vries"}, {"handle", "jantje"}, {"security", "30"}, {"time-left", "45"}, {"local", "0"},
        {"ansi", "1"}, {"bbs-name", "De Verlichte Pixel"}, {"sysop-name", "Karel Dekker"}}},
      {dropconv::Kind::kBbsDev, "BBSDEV.DRP", dropwrite::BbsDevDrp,
       {{"handle", "jantje"}, {"security", "30"}, {"time-left", "45"}, {"node", "3"}, {"comm-type", "2"},
        {"comm-handle", "7"}, {"raw-socket", "1"}, {"bbs-name", "De Verlichte Pixel"},
        {"sysop-name", "Karel Dekker"}, {"bbs-id", "mkdropfiles test"}}},
  };
  for (const ReadBack& c : cases) {
    SCOPED_TRACE(c.name);
    const dropconv::Parsed parsed = dropconv::ParseSource({c.kind, c.name, c.write(Jan(Line::kSocket)).bytes, {}},
                                                          dropconv::ReadContext{kNow_s});
    ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
    for (const auto& [field, value] : c.fields) {
      auto it = parsed.fields.find(field);
      ASSERT_NE(it, parsed.fields.end()) << field;
      EXPECT_EQ(it->second, value) << field;
    }
  }
}

// The examples the package ships are read as the files they stand for.
TEST(DropWrite, TheShippedExamplesAreReadBack) {
  struct Example {
    const char* file;
    dropconv::Kind kind;
    const char* name;
    const char* local;
  };
  const Example examples[] = {
      {"door32-local.sys", dropconv::Kind::kDoor32, "DOOR32.SYS", "1"},
      {"door32-stdio.sys", dropconv::Kind::kDoor32, "DOOR32.SYS", "0"},
      {"door32-socket.sys", dropconv::Kind::kDoor32, "DOOR32.SYS", "0"},
      {"door.sys", dropconv::Kind::kDoorSys, "DOOR.SYS", "0"},
      {"chain.txt", dropconv::Kind::kChain, "CHAIN.TXT", "0"},
      {"bbsdev.drp", dropconv::Kind::kBbsDev, "BBSDEV.DRP", "0"},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.file);
    const std::string bytes = ReadFileBytes(testing_support::SourceDir() / "examples" / e.file);
    const dropconv::Parsed parsed = dropconv::ParseSource({e.kind, e.name, bytes, {}});
    ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
    EXPECT_EQ(parsed.fields.count("name") ? parsed.fields.at("name") : parsed.fields.at("handle"),
              e.kind == dropconv::Kind::kBbsDev ? "jan" : "Jan de Vries");
    EXPECT_EQ(parsed.fields.at("local"), e.local);
  }
}

// The program: each kind to its file, and a wrong field named with the usage.
TEST(Mkdropfiles, WritesEachDropFileAndRefusesAnUnknownField) {
  testing_support::TempDir dir;
  for (const char* kind : {"door32", "doorsys", "chain", "bbsdev"}) {
    SCOPED_TRACE(kind);
    const std::string path = (dir.path() / kind).string();
    const testing_support::ProgramRun run = testing_support::RunProgramIn(
        dir.path(), {testing_support::BuiltProgram("mkdropfiles"), kind, path, "--name", "Jan de Vries", "--comm",
                     "stdio", "--bbs-name", "De Verlichte Pixel", "--sysop", "Karel Dekker"},
        {});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string bytes = ReadFileBytes(path);
    EXPECT_NE(bytes.find("Jan de Vries\r\n"), std::string::npos) << bytes;
  }
  // vorn-run reads each back as a call's only drop file.
  // DOOR32.SYS and DOOR.SYS have no line for the BBS's name.
  struct ReadBack {
    const char* kind;
    const char* name;
    bool names_the_bbs;
  };
  const ReadBack read_back[] = {{"door32", "DOOR32.SYS", false},
                                {"doorsys", "DOOR.SYS", false},
                                {"chain", "CHAIN.TXT", true},
                                {"bbsdev", "BBSDEV.DRP", true}};
  for (const auto& [kind, name, names_the_bbs] : read_back) {
    SCOPED_TRACE(name);
    const std::filesystem::path node = dir.path() / (std::string("node-") + kind);
    std::filesystem::create_directories(node);
    std::filesystem::copy_file(dir.path() / kind, node / name);
    const testing_support::ProgramRun check = testing_support::RunProgramIn(
        dir.path(), {testing_support::BuiltProgram("vorn-run"), "--check", "--dir", dir.str(), node.string()},
        {"LC_ALL=C.UTF-8", "FOSSIL=", "BBSDEV_DRP="});
    EXPECT_NE(check.output.find("ok       drop files: " + node.string() + ": " + name), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("ok       caller: Jan de Vries"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("ok       BBS name: De Verlichte Pixel") != std::string::npos, names_the_bbs)
        << check.output;
  }
  const testing_support::ProgramRun wrong = testing_support::RunProgramIn(
      dir.path(), {testing_support::BuiltProgram("mkdropfiles"), "door32", (dir.path() / "x").string(), "--name",
                   "Jan", "--colour", "blue"},
      {});
  EXPECT_EQ(wrong.exit_code, 64);
  EXPECT_NE(wrong.output.find("unknown option --colour (no such drop file field)"), std::string::npos)
      << wrong.output;
}

}  // namespace
