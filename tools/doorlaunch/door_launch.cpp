#include "tools/doorlaunch/door_launch.h"

#include <fcntl.h>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/dropconv/exitinfo_fields.h"

namespace doorlaunch {

namespace {

bool HasUtf8Option(const std::string& setting) {
  std::size_t at = 0;
  while ((at = setting.find(',', at)) != std::string::npos) {
    ++at;
    if (setting.compare(at, 4, "utf8") == 0 && (at + 4 == setting.size() || setting[at + 4] == ',')) return true;
  }
  return false;
}

std::string WithUtf8(std::string setting, bool utf8) {
  if (utf8 && !HasUtf8Option(setting)) setting += ",utf8";
  return setting;
}

}  // namespace

std::string UsageText() {
  return "usage: vorn-run [OPTION]... DROPDIR [DOOR-ARGUMENT]...\n"
         "       vorn-run --check [OPTION]... [DROPDIR]\n"
         "Runs the vorn door for the caller the BBS describes in DROPDIR. Reads the\n"
         "BBSDEV.DRP (or the one BBSDEV_DRP names), DOOR32.SYS, DOOR.SYS, DORINFOn.DEF,\n"
         "CHAIN.TXT and EXITINFO.BBS there (in that order of preference) that the BBS\n"
         "wrote for this call: the newest of the first five and the files written\n"
         "within seconds of it for the same caller; any other is\n"
         "named and not used. Writes DORINFO1.DEF and EXITINFO.BBS into the node's work\n"
         "directory, runs vorn there and ends with its exit code. A 2,363-byte\n"
         "EXITINFO.BBS goes back to DROPDIR when the door changed it. Arguments after\n"
         "DROPDIR go to the door.\n"
         "\n"
         "  --fossil LINE  how the caller is reached, given to the door as FOSSIL:\n"
         "                 stdio, fd:N or a serial device, with ,telnet and ,utf8\n"
         "                 (default: from BBSDEV.DRP or DOOR32.SYS, else stdio for a\n"
         "                 remote call)\n"
         "  --node N       node number (default: the drop file's, else 1)\n"
         "  --utf8         the caller's terminal speaks UTF-8\n"
         "  --dir DIR      the door's directory, for its configuration and logs\n"
         "                 (given to the door as VORN_DIR; default: VORN_DIR, else\n"
         "                 /var/lib/vorn for an installed vorn, else vorn's own)\n"
         "  --work DIR     where the work directories nodeN and their locks are made\n"
         "                 (default: work in the door's directory)\n"
         "  --sysop NAME   the sysop's name, to whom the netmail goes (default: the\n"
         "                 drop file's; DOOR32.SYS has none)\n"
         "  --bbs-name NAME\n"
         "                 the BBS's name, on the form and the closing line (default:\n"
         "                 the drop file's; DOOR32.SYS and DOOR.SYS have none)\n"
         "  --vorn PATH    the door program (default: vorn beside vorn-run, else on PATH)\n"
         "  --config FILE  settings as key = value lines (dir, work, vorn, sysop,\n"
         "                 bbs-name, fossil, utf8); options given win (default: none,\n"
         "                 /etc/vorn/vorn-run.conf for an installed vorn-run)\n"
         "  --any-age      take drop files of any age, for trying sample files by hand\n"
         "                 (default: the newest file that names the caller must be at\n"
         "                 most 10 minutes old, or the call is refused)\n"
         "  --check        read the set-up as the door would (configuration, form,\n"
         "                 netmail and screen directories, screens, FidoNet address,\n"
         "                 work directory and node lock, and the drop files in DROPDIR\n"
         "                 when given), print one line per item, run nothing and write\n"
         "                 nothing; exit 0 when all hold, 1 otherwise\n"
         "  --help         show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit codes: the door's own (128 and the signal when it was killed); 4 no\n"
         "usable BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT, 5 no\n"
         "usable EXITINFO.BBS, 6 no\n"
         "work directory, 12 a DOOR32.SYS socket handle that is no line, 64 a wrong\n"
         "command line, 127 the door cannot be started.\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg[1] != '-') {
      parsed.problem = "unknown option " + arg;
      return parsed;
    }
    if (arg == "--help") {
      options.help = true;
      return parsed;
    }
    if (arg == "--version") {
      options.version = true;
      return parsed;
    }
    if (arg == "--utf8") {
      options.utf8 = true;
      continue;
    }
    if (arg == "--check") {
      options.check = true;
      continue;
    }
    if (arg == "--any-age") {
      options.any_age = true;
      continue;
    }
    static constexpr std::string_view kWithValue[] = {"--fossil", "--node",  "--dir",      "--work",
                                                      "--vorn",   "--sysop", "--bbs-name", "--config"};
    const std::string name = arg.substr(0, arg.find('='));
    if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue)) {
      parsed.problem = "unknown option " + name;
      return parsed;
    }
    std::string value;
    const auto equals = arg.find('=');
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      parsed.problem = arg + " wants a value";
      return parsed;
    }
    if (arg == "--fossil") {
      if (value.empty()) parsed.problem = "--fossil wants a setting such as stdio or fd:3,telnet";
      options.fossil = value;
    } else if (arg == "--node") {
      std::optional<long> node = exitinfo_fields::ParseNumber(value);
      if (!node || *node < 0 || *node > 65535 || value.find_first_not_of("0123456789") != std::string::npos) {
        parsed.problem = "--node wants a node number, not \"" + value + "\"";
      }
      options.node = node;
    } else if (arg == "--dir") {
      options.door_dir = value;
    } else if (arg == "--work") {
      options.work_dir = value;
    } else if (arg == "--vorn") {
      options.door_program = value;
    } else if (arg == "--config") {
      options.config_file = value;
    } else if (arg == "--sysop" || arg == "--bbs-name") {
      if (value.find_first_not_of(" \t") == std::string::npos) parsed.problem = arg + " wants a name";
      (arg == "--sysop" ? options.sysop_name : options.bbs_name) = value;
    } else {
      parsed.problem = "unknown option " + arg;
    }
    if (!parsed.problem.empty()) return parsed;
  }
  if (i >= args.size()) {
    // --check looks at the set-up alone when no drop directory is given.
    if (!options.check) parsed.problem = "which drop directory?";
    return parsed;
  }
  options.drop_dir = args[i];
  options.door_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return parsed;
}

namespace {

std::string_view TrimmedView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string ApplySettings(std::string_view text, Options& options) {
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = TrimmedView(line);
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "\"" + std::string(line) + "\" is not key = value";
    const std::string key(TrimmedView(line.substr(0, equals)));
    const std::string value(TrimmedView(line.substr(equals + 1)));
    if (key == "utf8") {
      if (value == "yes" || value == "true" || value == "on") {
        options.utf8 = true;
      } else if (value != "no" && value != "false" && value != "off") {
        return where + "utf8 is yes or no, not \"" + value + "\"";
      }
      continue;
    }
    std::optional<std::string>* setting = nullptr;
    if (key == "dir") setting = &options.door_dir;
    if (key == "work") setting = &options.work_dir;
    if (key == "vorn") setting = &options.door_program;
    if (key == "sysop") setting = &options.sysop_name;
    if (key == "bbs-name") setting = &options.bbs_name;
    if (key == "fossil") setting = &options.fossil;
    if (!setting) return where + "unknown setting " + key + " (dir, work, vorn, sysop, bbs-name, fossil, utf8)";
    if (value.empty()) return where + key + " wants a value";
    if (!*setting) *setting = value;
  }
  return "";
}

dropconv::ConvertOptions ConvertOptionsFor(const Options& options, std::int64_t now_s) {
  dropconv::ConvertOptions convert_options;
  convert_options.now_s = now_s;
  convert_options.any_age = options.any_age;
  convert_options.node = options.node;
  convert_options.remote = options.fossil.has_value();
  convert_options.sysop_name = options.sysop_name;
  convert_options.bbs_name = options.bbs_name;
  return convert_options;
}

FossilChoice ChooseFossil(const dropconv::Conversion& conversion, const Options& options,
                          const char* inherited_fossil) {
  FossilChoice choice;
  if (options.fossil) {
    choice.value = WithUtf8(*options.fossil, options.utf8 || conversion.utf8);
    return choice;
  }
  if (conversion.local) return choice;
  const bool utf8 = options.utf8 || conversion.utf8;
  if (conversion.comm_type && *conversion.comm_type != 0) {
    const long handle = conversion.comm_handle;
    struct stat status {};
    if (handle < 0 || fcntl(static_cast<int>(handle), F_GETFD) == -1 ||
        fstat(static_cast<int>(handle), &status) != 0) {
      choice.problem = dropconv::Problem{conversion.comm_file, conversion.comm_line,
                                         "the comm handle " + std::to_string(handle) +
                                             " is not open in this process; run the door with the caller's "
                                             "socket or tty handed over, or give --fossil"};
      return choice;
    }
    if (*conversion.comm_type == 2 && !S_ISSOCK(status.st_mode) && !S_ISFIFO(status.st_mode) &&
        !isatty(static_cast<int>(handle))) {
      // A file, a directory, /dev/null: the caller would see nothing.
      const bool on_terminal = isatty(STDIN_FILENO) == 1;
      choice.problem = dropconv::Problem{
          conversion.comm_file, 2,
          "the socket handle " + std::to_string(handle) + " is neither a socket nor a terminal here" +
              (on_terminal ? "; the BBS runs the door on a terminal (its stdio setting): give --fossil stdio"
                           : "; give --fossil the caller's line"),
          kExitLineUnusable};
      return choice;
    }
    std::string setting = "fd:" + std::to_string(handle);
    if (*conversion.comm_type == 2 && S_ISSOCK(status.st_mode) && !conversion.raw_socket &&
        !dropconv::IsRawSocketBbs(conversion.bbs_id)) {
      setting += ",telnet";
    }
    choice.value = WithUtf8(setting, utf8);
    return choice;
  }
  const std::string inherited = inherited_fossil ? inherited_fossil : "";
  choice.value = WithUtf8(inherited.empty() ? "stdio" : inherited, utf8);
  return choice;
}

std::optional<std::string> WorkRoot(const Options& options, const std::optional<std::string>& door_dir) {
  if (options.work_dir) return *options.work_dir;
  if (!door_dir || door_dir->empty()) return std::nullopt;
  std::string root = *door_dir;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/work";
}

}  // namespace doorlaunch
