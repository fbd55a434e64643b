// Makes the binary files a door session needs from readable field values:
// the caller's EXITINFO.BBS record and the door's configuration record.
//
//   mkdropfiles exitinfo FILE [--field value]...
//   mkdropfiles setup FILE [--field value]...
//   mkdropfiles --help | --version
//
// Unnamed fields are zero; text fields keep as many characters as they hold.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "session/exitinfo_record.h"
#include "shared/info_options.h"
#include "shared/setup_record.h"
#include "tools/exitinfo_fields.h"

namespace {

// Writes to a given stream because the text serves both the help answer and the error output. The
// exitinfo names come from the field tables, but the setup names are typed here and must be kept
// in step with the map in MakeSetup.
void PrintUsage(std::ostream& out) {
  out << "usage: mkdropfiles exitinfo FILE [--FIELD VALUE]...\n"
      << "       mkdropfiles setup FILE [--FIELD VALUE]...\n"
      << "       mkdropfiles --help | --version\n"
      << "exitinfo text fields:";
  for (const auto& [name, field] : exitinfo_fields::TextFields()) out << " " << name;
  out << "\nexitinfo number fields:";
  for (const auto& [name, field] : exitinfo_fields::NumberFields()) out << " " << name;
  out << "\nexitinfo flag sets: flags-a flags-b flags-c flags-d (eight of X and -, flag 1 first)\n"
      << "setup fields: form-dir netmail-dir ansi-dir zone net node\n";
}

// Callers count on this not returning: MakeSetup uses its iterator, and main reads argv[1] and
// argv[2], straight after the test that leads here. Status 2 means wrong usage, 1 a failed write.
[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "mkdropfiles: " << problem << "\n";
  PrintUsage(std::cerr);
  std::exit(2);
}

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
    // A field that is refused ends the program before anything is written, so a bad command line
    // leaves the target file as it was.
    if (!problem.empty()) Usage(problem);
  }
  WriteBytes(path, record.bytes.data(), record.bytes.size());
}

void MakeSetup(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
  SetupRecord record;
  // The setters hold a reference to `record`, so they must not outlive it. Fields are applied in
  // the order given, and a repeated one overwrites the earlier value.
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
    if (setter == setters.end()) Usage("unknown setup field --" + name);
    setter->second(value);
  }
  auto bytes = record.Encode();
  WriteBytes(path, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::ostringstream usage;
  usage << "mkdropfiles makes the binary files of a door session from readable values.\n";
  PrintUsage(usage);
  if (AnswerInfoOption(argc, argv, "mkdropfiles", usage.str())) return 0;
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  if (argc < 3) Usage("which file, and where?");
  std::string kind = argv[1];
  std::string path = argv[2];
  std::vector<std::pair<std::string, std::string>> fields;
  // Arguments are taken in pairs from the fourth on. In "setup F --zone 2 --net" the last flag has
  // no value after it, so i + 1 reaches argc and usage is shown.
  for (int i = 3; i < argc; i += 2) {
    std::string flag = argv[i];
    if (flag.rfind("--", 0) != 0 || i + 1 >= argc) Usage("fields come as --FIELD VALUE");
    // The value is taken as it stands, even if it starts with "--" or is empty.
    fields.emplace_back(flag.substr(2), argv[i + 1]);
  }
  if (kind == "exitinfo") {
    MakeExitInfo(path, fields);
  } else if (kind == "setup") {
    MakeSetup(path, fields);
  } else {
    Usage("unknown kind \"" + kind + "\"");
  }
  return 0;
}
