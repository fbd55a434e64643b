// Lists the donor registrations the door saved in its form directory, oldest
// first, as a table or as CSV. Reads files only; never changes one.
//
//   vorn-forms [--csv] [FORMDIR]

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dos_files.h"
#include "shared/setup_record.h"
#include "shared/version.h"
#include "tools/form_list.h"
#include "tools/form_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitListed = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "vorn-forms";

constexpr std::string_view kUsage = "usage: vorn-forms [--csv] [FORMDIR]\n";
constexpr std::string_view kHelp =
    "Lists the donor registrations the door saved in FORMDIR, oldest first: date\n"
    "and time, name, town, telephone and the payment answers (cash, giro and its\n"
    "number, bank and its number, amount), with the form's file name.\n"
    "Without FORMDIR the form directory is the one in SetVorn.CFG, read from the\n"
    "directory named by VORN_DIR, or else from the current directory.\n"
    "\n"
    "  --csv      CSV for a spreadsheet (UTF-8, one header row) instead of a table\n"
    "  --help     show this text\n"
    "  --version  show the release\n"
    "\n"
    "Files that are not forms of the door are named on standard error and skipped.\n"
    "Exit status: 0 listed, 1 the directory or a form could not be read, 2 usage.\n";

struct Options {
  bool csv = false;
  std::optional<std::string> form_dir;
};

// The result of reading the command line: options, or an exit code now.
struct CommandLine {
  Options options;
  std::optional<int> exit_now;
};

int UsageError(const std::string& problem) {
  std::cerr << kProgram << ": " << problem << "\n" << kUsage << "Try 'vorn-forms --help'.\n";
  return kExitUsage;
}

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_ended && argument == "--help") {
      std::cout << kUsage << kHelp;
      line.exit_now = kExitListed;
      return line;
    }
    if (!options_ended && argument == "--version") {
      std::cout << kProgram << " " << kVornRelease << "\n";
      line.exit_now = kExitListed;
      return line;
    }
    if (!options_ended && argument == "--csv") {
      line.options.csv = true;
    } else if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      line.exit_now = UsageError("unknown option '" + PrintableName(argument) + "'");
      return line;
    } else if (line.options.form_dir) {
      line.exit_now = UsageError("only one form directory can be listed");
      return line;
    } else {
      line.options.form_dir = std::string(argument);
    }
  }
  return line;
}

// The configuration file in `dir`, spelled in any case.
std::optional<fs::path> FindSetupFile(const fs::path& dir) {
  std::error_code error;
  const fs::path exact = dir / kSetupFileName;
  if (fs::is_regular_file(exact, error)) return exact;
  fs::directory_iterator entries(dir, error);
  if (error) return std::nullopt;
  std::optional<fs::path> found;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (name.size() != std::string_view(kSetupFileName).size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(kSetupFileName[i]));
    }
    if (same && entries->is_regular_file(error) && (!found || entries->path() < *found)) found = entries->path();
  }
  return found;
}

// The host directory the door saves its forms in, from the configuration;
// nullopt (after a message) when it cannot be found.
std::optional<fs::path> ConfiguredFormDir() {
  const char* vorn_dir = std::getenv("VORN_DIR");
  const bool from_env = vorn_dir != nullptr && vorn_dir[0] != '\0';
  const fs::path setup_dir = from_env ? fs::path(vorn_dir) : fs::path(".");
  const std::string where = from_env ? PrintableName(vorn_dir) : "the current directory";
  std::optional<fs::path> setup_file = FindSetupFile(setup_dir);
  if (!setup_file) {
    std::cerr << kProgram << ": no " << kSetupFileName << " in " << where
              << "; name the form directory, or set VORN_DIR to the door's directory\n";
    return std::nullopt;
  }
  std::ifstream in(*setup_file, std::ios::binary);
  std::array<std::uint8_t, SetupRecord::kSize> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    std::cerr << kProgram << ": " << PrintableName(setup_file->string()) << " cannot be read as a "
              << SetupRecord::kSize << "-byte configuration\n";
    return std::nullopt;
  }
  const SetupRecord record = SetupRecord::Decode(bytes.data());
  // A relative form directory is taken from the door's directory; an empty
  // one is the root of the current drive, as the door takes it.
  std::error_code error;
  if (from_env) fs::current_path(setup_dir, error);
  if (error) {
    std::cerr << kProgram << ": cannot enter " << where << ": " << error.message() << "\n";
    return std::nullopt;
  }
  const std::string dos_dir = record.FormDir.Empty() ? "\\" : record.FormDir.Str();
  return fs::absolute(DosToHostPath(dos_dir), error);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ReadCommandLine(argc, argv);
  if (line.exit_now) return *line.exit_now;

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

  std::cout << (line.options.csv ? FormListCsv(directory.registrations) : FormListTable(directory.registrations));
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": the list could not be written\n";
    return kExitUnreadable;
  }
  return directory.unreadable.empty() ? kExitListed : kExitUnreadable;
}
