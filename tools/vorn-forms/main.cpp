// Lists the donor registrations the door saved in its form directory, oldest
// first, as a table or as CSV. Reads files only; never changes one.
//
//   vorn-forms [--csv] [FORMDIR]

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/process.h"
#include "shared/door_dir.h"
#include "shared/form_layout.h"
#include "shared/info_options.h"
#include "shared/setup_record.h"
#include "tools/formreader/form_list.h"
#include "tools/formreader/form_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitListed = 0;
constexpr int kExitUnreadable = 1;
constexpr const char* kProgram = "vorn-forms";

constexpr char kUsage[] =
    "Usage: vorn-forms [--csv] [FORMDIR]\n"
    "Lists the donor registrations the door saved in FORMDIR, oldest first: date\n"
    "and time, every answer of the form (name, address, postcode, town, telephone,\n"
    "cash, giro and its number, girotel, bank and its number, telebanking, amount),\n"
    "with the form's file name.\n"
    "Without FORMDIR the form directory is the one in SetVorn.CFG, read from the\n"
    "directory VORN_DIR names, or else from the current directory.\n"
    "\n"
    "  --csv      CSV for a spreadsheet (UTF-8, one header row) instead of a table\n"
    "  --help     show this text\n"
    "  --version  show the release\n"
    "\n"
    "Files that are not forms of the door are named on standard error and skipped;\n"
    "so are the UNSAVED-*.DON the door kept in its directory when the form\n"
    "directory would not take a form. How every call went (declined, hung up,\n"
    "refused) is in CALLS.LOG in the door's directory.\n"
    "Exit codes: 0 listed, 1 the directory or a form could not be read, 64 a wrong\n"
    "command line.\n"
    "See vorn-forms(1).\n";

struct Options {
  bool csv = false;
  std::optional<std::string> form_dir;
};

// The options, or the exit code of a usage error.
struct CommandLine {
  Options options;
  std::optional<int> usage_error;
};

int UsageError(const std::string& problem) { return RefuseCommandLine(kProgram, problem, "vorn-forms [--csv] [FORMDIR]"); }

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_ended && argument == "--csv") {
      line.options.csv = true;
    } else if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      line.usage_error = UsageError("unknown option " + PrintableName(argument));
      return line;
    } else if (line.options.form_dir) {
      line.usage_error = UsageError("only one form directory can be listed");
      return line;
    } else {
      line.options.form_dir = std::string(argument);
    }
  }
  return line;
}

// The host directory the door saves its forms in, from the configuration in
// the door's directory (read as the door reads it: DOS paths, names in any
// case); nullopt, after a message, when it cannot be found.
std::optional<fs::path> ConfiguredFormDir() {
  const std::string door_dir = DoorDirFromEnvironment();
  const std::string where = door_dir.empty() ? "the current directory" : PrintableName(door_dir);
  const std::string setup_path = door_dir + kSetupFileName;
  DosFile file;
  int code = file.Open(setup_path, DosFile::Mode::kRead);
  if (code == kDosFileNotFound || code == kDosPathNotFound) {
    std::cerr << kProgram << ": no " << kSetupFileName << " in " << where
              << "; name the form directory, or set VORN_DIR to the door's directory\n";
    return std::nullopt;
  }
  std::array<std::uint8_t, SetupRecord::kSize> bytes{};
  std::size_t got = 0;
  if (code == 0) code = file.Read(bytes.data(), bytes.size(), got);
  if (code != 0 || got != bytes.size()) {
    std::cerr << kProgram << ": " << kSetupFileName << " in " << where << " cannot be read as a "
              << SetupRecord::kSize << "-byte configuration: "
              << (code != 0 ? DosErrorText(code) : "it is shorter") << "\n";
    return std::nullopt;
  }
  const SetupRecord record = SetupRecord::Decode(bytes.data());
  // A relative form directory is taken from the door's directory; an empty
  // one is the root of the current drive, as the door takes it.
  if (!door_dir.empty()) {
    code = DosChangeDir(door_dir);
    if (code != 0) {
      std::cerr << kProgram << ": cannot enter " << where << ": " << DosErrorText(code) << "\n";
      return std::nullopt;
    }
  }
  const std::string dos_dir = record.FormDir.Empty() ? "\\" : record.FormDir.Str();
  std::error_code error;
  return fs::absolute(DosToHostPath(dos_dir), error);
}

// Registrations the door could not save in the form directory, kept in the
// door directory: named at every listing until the sysop moves them.
void NameUnsavedForms(const std::string& door_dir) {
  const std::string pattern = door_dir + form_layout::kUnsavedFormPrefix + "*" + form_layout::kFormExtension;
  for (const std::string& name : DosFindFiles(pattern, DosSearch::kFilesOnly)) {
    std::cerr << kProgram << ": " << PrintableName(DosToAbsoluteHostPath(door_dir + name))
              << ": a registration its form directory would not take (see ERROR01.LOG); move it into the form "
                 "directory to list it\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  ProcessOpenStandardDescriptors();
  if (AnswerInfoOption(argc, argv, kProgram, kUsage)) return kExitListed;
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  CommandLine line = ReadCommandLine(argc, argv);
  if (line.usage_error) return *line.usage_error;

  // The door directory, whole before ConfiguredFormDir enters it.
  const std::string door_dir_named = DoorDirFromEnvironment();
  const std::string door_dir = door_dir_named.empty() ? DosToAbsoluteHostPath("") + "/"
                                                      : ProcessAbsolutePath(door_dir_named);
  std::optional<fs::path> form_dir;
  if (line.options.form_dir) {
    form_dir = fs::path(*line.options.form_dir);
  } else {
    form_dir = ConfiguredFormDir();
    if (!form_dir) return kExitUnreadable;
  }

  const FormDirectory directory = ReadFormDirectory(*form_dir);
  if (!directory.readable) {
    std::cerr << kProgram << ": cannot read the form directory " << PrintableName(form_dir->string()) << ": "
              << directory.error << "\n";
    return kExitUnreadable;
  }
  for (const SkippedEntry& stray : directory.strays) {
    std::cerr << kProgram << ": " << PrintableName(stray.name) << ": " << stray.reason << "; skipped\n";
  }
  for (const SkippedEntry& form : directory.unreadable) {
    std::cerr << kProgram << ": " << PrintableName(form.name) << ": " << form.reason << "; not listed\n";
  }
  NameUnsavedForms(door_dir);

  // CSV keeps the answers' control characters as data for a file or a
  // pipe; on a terminal it shows them, as the table does.
  const ControlCharacters controls =
      ProcessStandardOutputIsTerminal() ? ControlCharacters::kShown : ControlCharacters::kKept;
  if (line.options.csv) {
    WriteFormListCsv(std::cout, directory.registrations, controls);
  } else {
    WriteFormListTable(std::cout, directory.registrations);
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": the list could not be written\n";
    return kExitUnreadable;
  }
  return directory.unreadable.empty() ? kExitListed : kExitUnreadable;
}
