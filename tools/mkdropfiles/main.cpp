// Makes the files a door session needs from readable field values: the
// caller's EXITINFO.BBS record, the door's configuration record, and the
// text drop files today's BBS packages write (DOOR32.SYS, DOOR.SYS,
// CHAIN.TXT, BBSDEV.DRP).
//
//   mkdropfiles exitinfo FILE [--field value]...
//   mkdropfiles setup FILE [--field value]...
//   mkdropfiles door32|doorsys|chain|bbsdev FILE --name NAME [--field value]...
//   mkdropfiles --help | --version
//
// Unnamed record fields are zero; text fields keep as many characters as
// they hold.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "session/exitinfo_record.h"
#include "shared/info_options.h"
#include "shared/setup_record.h"
#include "shared/version.h"
#include "tools/dropconv/drop_write.h"
#include "tools/dropconv/exitinfo_fields.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: mkdropfiles exitinfo FILE [--FIELD VALUE]...\n"
      << "       mkdropfiles setup FILE [--FIELD VALUE]...\n"
      << "       mkdropfiles door32|doorsys|chain|bbsdev FILE --name NAME [--FIELD VALUE]...\n"
      << "       mkdropfiles --help | --version\n"
      << "exitinfo text fields:";
  for (const auto& [name, field] : exitinfo_fields::TextFields()) out << " " << name;
  out << "\nexitinfo number fields:";
  for (const auto& [name, field] : exitinfo_fields::NumberFields()) out << " " << name;
  out << "\nexitinfo flag sets: flags-a flags-b flags-c flags-d (eight of X and -, flag 1 first)\n"
      << "setup fields: form-dir netmail-dir ansi-dir zone net node\n"
      << "drop file fields: name alias town phone security time-left (minutes, or none in bbsdev)\n"
      << "  node ansi (1 or 0) width screen-length baud comm (local, stdio or socket) handle\n"
      << "  bbs-name sysop bbs-software user-number charset (bbsdev: IBM437 or UTF-8) language\n";
}

constexpr char kSynopsis[] = "mkdropfiles exitinfo|setup|door32|doorsys|chain|bbsdev FILE [--FIELD VALUE]...";

[[noreturn]] void Usage(const std::string& problem) { std::exit(RefuseCommandLine("mkdropfiles", problem, kSynopsis)); }

void WriteBytes(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  std::string problem = WriteFileWhole(path, std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!problem.empty()) {
    std::cerr << "mkdropfiles: cannot write " << path << "\n";
    std::exit(1);
  }
}

void MakeExitInfo(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
  ExitInfoRecord record;
  for (const auto& [name, value] : fields) {
    std::string problem = exitinfo_fields::SetField(record, name, value);
    if (!problem.empty()) Usage(problem);
  }
  WriteBytes(path, record.bytes.data(), record.bytes.size());
}

void MakeSetup(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
  SetupRecord record;
  const std::map<std::string, std::function<void(const std::string&)>> setters = {
      {"form-dir", [&](const std::string& v) { record.FormDir = v; }},
      {"netmail-dir", [&](const std::string& v) { record.NetmailDir = v; }},
      {"ansi-dir", [&](const std::string& v) { record.AnsiDir = v; }},
      {"zone", [&](const std::string& v) { record.AddrZone = v; }},
      {"net", [&](const std::string& v) { record.AddrNet = v; }},
      {"node", [&](const std::string& v) { record.AddrNode = v; }},
  };
  for (const auto& [name, value] : fields) {
    auto setter = setters.find(name);
    if (setter == setters.end()) Usage("unknown option --" + name + " (no such setup field)");
    setter->second(value);
  }
  auto bytes = record.Encode();
  WriteBytes(path, bytes.data(), bytes.size());
}

long NumberValue(const std::string& name, const std::string& value) {
  std::optional<long> number = exitinfo_fields::ParseNumber(value);
  if (!number) Usage("--" + name + " wants a number, not \"" + value + "\"");
  return *number;
}

void MakeDropFile(const std::string& kind, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
  dropwrite::Caller caller;
  caller.bbs_software = "mkdropfiles " + std::string(kVornRelease);
  caller.now_s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  const std::map<std::string, std::function<void(const std::string&)>> setters = {
      {"name", [&](const std::string& v) { caller.name = v; }},
      {"alias", [&](const std::string& v) { caller.alias = v; }},
      {"town", [&](const std::string& v) { caller.town = v; }},
      {"phone", [&](const std::string& v) { caller.phone = v; }},
      {"security", [&](const std::string& v) { caller.security = v; }},
      {"time-left", [&](const std::string& v) {
         caller.time_left_min = v == "none" ? std::nullopt : std::optional<long>(NumberValue("time-left", v));
       }},
      {"node", [&](const std::string& v) { caller.node = NumberValue("node", v); }},
      {"ansi", [&](const std::string& v) { caller.ansi = NumberValue("ansi", v) != 0; }},
      {"width", [&](const std::string& v) { caller.screen_width = NumberValue("width", v); }},
      {"screen-length", [&](const std::string& v) { caller.screen_length = NumberValue("screen-length", v); }},
      {"baud", [&](const std::string& v) { caller.baud = NumberValue("baud", v); }},
      {"comm", [&](const std::string& v) {
         if (v == "local") caller.line = dropwrite::Line::kLocal;
         else if (v == "stdio") caller.line = dropwrite::Line::kStdio;
         else if (v == "socket") caller.line = dropwrite::Line::kSocket;
         else Usage("--comm is local, stdio or socket, not \"" + v + "\"");
       }},
      {"handle", [&](const std::string& v) { caller.handle = NumberValue("handle", v); }},
      {"bbs-name", [&](const std::string& v) { caller.bbs_name = v; }},
      {"sysop", [&](const std::string& v) { caller.sysop = v; }},
      {"bbs-software", [&](const std::string& v) { caller.bbs_software = v; }},
      {"user-number", [&](const std::string& v) { caller.user_number = NumberValue("user-number", v); }},
      {"charset", [&](const std::string& v) { caller.charset = v; }},
      {"language", [&](const std::string& v) { caller.language = v; }},
  };
  for (const auto& [name, value] : fields) {
    auto setter = setters.find(name);
    if (setter == setters.end()) Usage("unknown option --" + name + " (no such drop file field)");
    setter->second(value);
  }
  const std::map<std::string, dropwrite::Written (*)(const dropwrite::Caller&)> writers = {
      {"door32", dropwrite::Door32Sys},
      {"doorsys", dropwrite::DoorSys},
      {"chain", dropwrite::ChainTxt},
      {"bbsdev", dropwrite::BbsDevDrp},
  };
  const dropwrite::Written written = writers.at(kind)(caller);
  if (!written.problem.empty()) Usage(written.problem);
  WriteBytes(path, reinterpret_cast<const std::uint8_t*>(written.bytes.data()), written.bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::ostringstream usage;
  usage << "mkdropfiles makes the files of a door session from readable values.\n";
  PrintUsage(usage);
  if (AnswerInfoOption(argc, argv, "mkdropfiles", usage.str())) return 0;
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  if (argc > 1 && argv[1][0] == '-') Usage("unknown option " + std::string(argv[1]));
  if (argc < 3) {
    // Without a file to make, every field is shown.
    std::cerr << "mkdropfiles: which file, and where?\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  std::string kind = argv[1];
  std::string path = argv[2];
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 3; i < argc; i += 2) {
    std::string flag = argv[i];
    if (flag.rfind("--", 0) != 0) Usage("fields come as --FIELD VALUE, not \"" + flag + "\"");
    if (i + 1 >= argc) Usage(flag + " wants a value");
    fields.emplace_back(flag.substr(2), argv[i + 1]);
  }
  if (kind == "exitinfo") {
    MakeExitInfo(path, fields);
  } else if (kind == "setup") {
    MakeSetup(path, fields);
  } else if (kind == "door32" || kind == "doorsys" || kind == "chain" || kind == "bbsdev") {
    MakeDropFile(kind, path, fields);
  } else {
    Usage("unknown kind \"" + kind + "\"");
  }
  return 0;
}
