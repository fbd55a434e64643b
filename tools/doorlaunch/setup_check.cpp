#include "tools/doorlaunch/setup_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "door/screen_names.h"
#include "door/setup_reader.h"
#include "door/start_checks.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/line/fossil.h"
#include "platform/dos/text_helpers.h"
#include "shared/setup_record.h"
#include "terminal/show_file.h"
#include "tools/dropconv/drop_convert.h"

namespace setupcheck {

namespace {

constexpr char kRerunSetvorn[] = "run setvorn again in the door directory";

// A directory other users may write in: donors' bank numbers, the
// configuration and the watch socket live in these. The fix, or "".
std::string OpenToOthers(const std::string& host_dir) {
  struct stat status {};
  if (stat(host_dir.c_str(), &status) != 0 || (status.st_mode & S_IWOTH) == 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return std::string("other users may write in it (mode ") + mode +
         "), where donors' data, the configuration and the watch socket are; chmod o-w " + host_dir;
}

Finding Good(std::string item, std::string text) { return {true, std::move(item), std::move(text)}; }
Finding Bad(std::string item, std::string text) { return {false, std::move(item), std::move(text)}; }

bool IsRelative(const std::string& dos_dir) {
  if (dos_dir.empty()) return false;
  if (IsPathSeparator(dos_dir.front())) return false;
  return !(dos_dir.size() >= 2 && dos_dir[1] == ':');
}

// A directory the door writes into (forms, netmail).
Finding CheckWritableDirectory(const std::string& item, const std::string& dos_dir, const std::string& use,
                               bool work_dir_exists, const std::string& work_dir) {
  if (IsRelative(dos_dir) && !work_dir_exists) {
    return Bad(item, "\"" + dos_dir + "\" is relative to the door's current directory, the work directory " +
                         work_dir + ", which vorn-run makes anew; give setvorn a full path");
  }
  const std::string shown = ShownDirectory(dos_dir);
  const int code = DirectoryTakesNewFile(dos_dir, NewFileProbe::kPermissions);
  if (code != 0) {
    return Bad(item, shown + ": " + DosErrorText(code) + "; create it, writable by the door's user, or " +
                         kRerunSetvorn + " and name another");
  }
  if (std::string open = OpenToOthers(shown); !open.empty()) return Bad(item, shown + ": " + open);
  if (IsRelative(dos_dir)) {
    // The door runs in the node's work directory: a relative directory is
    // one of each node's, beside the caller's drop files.
    return Bad(item, "\"" + dos_dir + "\" is relative: from the work directory " + work_dir + " it leads to " +
                         shown + "; give setvorn a full path");
  }
  return Good(item, shown + " (" + use + ")");
}

// Each of the three numbers: decimal digits the door reads as they are.
bool IsAddressNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Finding CheckAddress(const DoorSetup& setup) {
  const std::string item = "FidoNet address";
  const std::string typed = setup.AddrZone.Str() + ":" + setup.AddrNet.Str() + "/" + setup.AddrNode.Str();
  const char* names[] = {"zone", "net", "node"};
  const std::string_view parts[] = {setup.AddrZone.View(), setup.AddrNet.View(), setup.AddrNode.View()};
  for (int i = 0; i < 3; ++i) {
    if (!IsAddressNumber(parts[i])) {
      return Bad(item, "\"" + typed + "\": the " + names[i] + " is not a number, and the netmail would go to " +
                           "0 there; " + kRerunSetvorn + " (type each number without \":\" or \"/\")");
    }
  }
  if (StrToInt(setup.AddrZone.View()) == 0) {
    return Bad(item, "\"" + typed + "\": there is no zone 0; " + kRerunSetvorn);
  }
  return Good(item, typed + " (the netmail goes from the door to the sysop there)");
}

void CheckDropFiles(const doorlaunch::Options& options, const Where& where, std::vector<Finding>& findings,
                    long& node) {
  const std::string item = "drop files";
  auto sources = dropconv::ReadDropDir(options.drop_dir, options.node, where.bbsdev_drp ? where.bbsdev_drp : "");
  if (auto* problem = std::get_if<dropconv::Problem>(&sources)) {
    findings.push_back(Bad(item, options.drop_dir + ": " + dropconv::ShownProblemText(*problem, where.utf8)));
    return;
  }
  auto converted = dropconv::Convert(std::get<std::vector<dropconv::Source>>(sources),
                                     doorlaunch::ConvertOptionsFor(options, where.now_s));
  if (auto* problem = std::get_if<dropconv::Problem>(&converted)) {
    findings.push_back(Bad(item, options.drop_dir + ": " + dropconv::ShownProblemText(*problem, where.utf8)));
    return;
  }
  const dropconv::Conversion& conversion = std::get<dropconv::Conversion>(converted);
  node = conversion.node;
  std::string used;
  for (const std::string& name : conversion.used) used += (used.empty() ? "" : ", ") + name;
  findings.push_back(Good(item, options.drop_dir + ": " + used));
  for (const std::string& note : conversion.set_aside) {
    findings.push_back(Bad("drop files", dropconv::ShownText(note, where.utf8)));
  }
  for (const std::string& note : conversion.notes) {
    findings.push_back(Good("drop files", dropconv::ShownText(note, where.utf8)));
  }

  // DORINFO1.DEF: BBS, sysop's first and last name, port, speed, -, the
  // caller's first and last name, town, graphics, security, minutes left.
  const std::vector<std::string> lines = CrLfLines(conversion.dorinfo);
  auto line = [&lines](std::size_t number) { return number <= lines.size() ? lines[number - 1] : std::string(); };
  const std::string sysop = line(2) + (line(3).empty() ? "" : " " + line(3));
  // The caller as the sysop's terminal shows the name; a town no file gives
  // is said so, naming the files.
  const std::string town = line(9).empty() ? ", no town in " + used : " from " + dropconv::ShownText(line(9), where.utf8);
  findings.push_back(Good("caller", dropconv::ShownText(Trim(line(7) + " " + line(8)), where.utf8) + town + ", " +
                                        line(12) + " minutes left, node " + std::to_string(conversion.node)));
  if (line(1).empty()) {
    findings.push_back(Bad("BBS name", "none in the drop files: the form and the closing line name no BBS"));
  } else {
    findings.push_back(Good("BBS name", dropconv::ShownText(line(1), where.utf8)));
  }
  if (sysop.empty()) {
    findings.push_back(Bad("sysop", "none in the drop files: the netmail would be addressed to nobody"));
  } else {
    findings.push_back(Good("sysop", dropconv::ShownText(sysop, where.utf8) + " (the netmail's addressee)"));
  }
  const doorlaunch::FossilChoice fossil = doorlaunch::ChooseFossil(conversion, options, where.inherited_fossil);
  const int handle = static_cast<int>(conversion.comm_handle);
  const bool handle_open = conversion.comm_handle >= 0 && fcntl(handle, F_GETFD) != -1;
  struct stat handle_status {};
  struct stat input_status {};
  const bool handle_is_input = handle_open && fstat(handle, &handle_status) == 0 &&
                               fstat(STDIN_FILENO, &input_status) == 0 &&
                               handle_status.st_dev == input_status.st_dev && handle_status.st_ino == input_status.st_ino;
  if (!options.fossil && conversion.comm_type == 2 && isatty(STDIN_FILENO) == 1 && !handle_is_input &&
      !(handle_open && S_ISSOCK(handle_status.st_mode))) {
    // Run where the BBS runs the door: on a terminal, while the drop file
    // names a socket this process does not have.
    findings.push_back(Bad("caller's line",
                           conversion.comm_file + " names the socket " + std::to_string(conversion.comm_handle) +
                               ", which is " + (handle_open ? "no socket" : "not open") +
                               " here, while standard input is a terminal: the package runs the door on a "
                               "terminal (its stdio setting) and its drop file disagrees; give --fossil stdio"));
  } else if (fossil.problem && conversion.comm_type && *conversion.comm_type != 0 && !handle_open) {
    // Run by hand, the BBS's handle is not open here; the BBS hands it over.
    findings.push_back(Good("caller's line", "descriptor " + std::to_string(conversion.comm_handle) +
                                                 " from " + conversion.comm_file +
                                                 ", handed over by the BBS when it runs vorn-run"));
  } else if (fossil.problem) {
    findings.push_back(Bad("caller's line", dropconv::ShownProblemText(*fossil.problem, where.utf8)));
  } else if (fossil.value && !FossilParseConfig(*fossil.value)) {
    findings.push_back(Bad("caller's line", "FOSSIL=" + *fossil.value +
                                                " is no line setting: the door would end with 12; give stdio, fd:N "
                                                "or a device, with ,telnet ,utf8 or ,nocd"));
  } else {
    findings.push_back(Good("caller's line", fossil.value ? "FOSSIL=" + *fossil.value : "local (at the sysop's screen)"));
  }
}

bool IsOurDirectory(const std::string& path, std::string& problem) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    problem = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    problem = "it is not a directory";
  } else if (status.st_uid != geteuid()) {
    problem = "it belongs to another user";
  } else if (access(path.c_str(), W_OK | X_OK) != 0) {
    problem = std::strerror(errno);
  }
  return problem.empty();
}

// The nearest directory that exists on the way to `path`.
std::string ExistingParent(std::string path) {
  while (!path.empty()) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    path = slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return path;
    if (path == "/") return path;
  }
  return ".";
}

void CheckWorkDirectory(const Where& where, long node, std::vector<Finding>& findings) {
  const std::string item = "work directory";
  const std::string work_dir = where.work_root + "/node" + std::to_string(node);
  struct stat status {};
  std::string problem;
  if (lstat(work_dir.c_str(), &status) == 0) {
    if (!IsOurDirectory(work_dir, problem)) {
      findings.push_back(Bad(item, work_dir + ": " + problem + "; remove it or give --work another directory"));
      return;
    }
    findings.push_back(Good(item, work_dir));
  } else {
    const std::string parent = ExistingParent(work_dir);
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
      findings.push_back(Bad(item, work_dir + " cannot be made: " + parent + ": " + std::strerror(errno) +
                                       "; give --work a directory the BBS's user may write"));
      return;
    }
    findings.push_back(Good(item, work_dir + " (vorn-run makes it at the first call)"));
  }

  // Is another call on this node now? The lock is tried and let go at once;
  // a lock file that is not there yet means the node is free.
  const std::string lock_path = where.work_root + "/node" + std::to_string(node) + ".lock";
  const int lock = open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lock < 0) {
    if (errno == ENOENT) {
      findings.push_back(Good("node lock", "node " + std::to_string(node) + " is free"));
    } else {
      findings.push_back(Bad("node lock", lock_path + ": " + std::strerror(errno)));
    }
    return;
  }
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    findings.push_back(Bad("node lock", "node " + std::to_string(node) + " is in use by a call now (" + lock_path +
                                            "); give each line its own --node"));
  } else {
    flock(lock, LOCK_UN);
    findings.push_back(Good("node lock", "node " + std::to_string(node) + " is free"));
  }
  close(lock);
}

}  // namespace

std::vector<Finding> CheckSetUp(const doorlaunch::Options& options, const Where& where) {
  std::vector<Finding> findings;
  const std::string& door_dir = where.door_dir;
  if (int code = DosDirectoryUsable(door_dir); code != 0) {
    findings.push_back(Bad("door directory", door_dir + ": " + DosErrorText(code) + "; give --dir the door's directory"));
  } else if (int writable = DosDirectoryWritable(door_dir); writable != 0) {
    findings.push_back(Bad("door directory", door_dir + ": " + DosErrorText(writable) +
                                                 "; the door cannot write its error logs there"));
  } else if (std::string open = OpenToOthers(door_dir); !open.empty()) {
    findings.push_back(Bad("door directory", door_dir + ": " + open));
  } else {
    findings.push_back(Good("door directory", door_dir + " (configuration and error logs)"));
  }

  // The drop files decide the node, and so the work directory the door runs in.
  long node = options.node.value_or(1);
  std::vector<Finding> drop_findings;
  if (!options.drop_dir.empty()) CheckDropFiles(options, where, drop_findings, node);
  const std::string work_dir = where.work_root + "/node" + std::to_string(node);

  const std::string config_path = door_dir + kSetupFileNameDoor;
  const SetupFileState config = InspectSetupFile(config_path);
  bool config_read = false;
  if (config.open_code == kDosFileNotFound || config.open_code == kDosPathNotFound) {
    findings.push_back(Bad("configuration", "no " + std::string(kSetupFileName) + " in " + door_dir +
                                                "; run setvorn there (or give --dir the door's directory)"));
  } else if (config.open_code != 0) {
    findings.push_back(Bad("configuration", DosToAbsoluteHostPath(config_path) + ": " +
                                                DosErrorText(config.open_code) +
                                                "; the door's user must be able to read and write it"));
  } else if (config.read_code == kDosReadPastEof) {
    findings.push_back(Bad("configuration", SetupFileProblem(config_path, config)));
  } else if (config.read_code != 0) {
    findings.push_back(Bad("configuration", DosToAbsoluteHostPath(config_path) + ": " +
                                                DosErrorText(config.read_code) + "; " + kRerunSetvorn));
  } else if (SetupFileRefused(config)) {
    // Its bytes are shown escaped, never raw to the terminal.
    findings.push_back(Bad("configuration", SetupFileProblem(config_path, config)));
  } else if (std::string note = SetupFileProblem(config_path, config); !note.empty()) {
    findings.push_back(Bad("configuration", note));
    config_read = true;
  } else {
    findings.push_back(Good("configuration", DosToAbsoluteHostPath(config_path)));
    config_read = true;
  }

  if (config_read) {
    DoorSetup setup;
    const bool form_empty = Trim(config.record.FormDir.View()).empty();
    const bool netmail_empty = Trim(config.record.NetmailDir.View()).empty();
    std::string form_dir = config.record.FormDir.Str();
    std::string netmail_dir = config.record.NetmailDir.Str();
    DirWithBackslash(form_dir);
    DirWithBackslash(netmail_dir);
    setup.AnsiDir = config.record.AnsiDir;
    setup.AddrZone = config.record.AddrZone;
    setup.AddrNet = config.record.AddrNet;
    setup.AddrNode = config.record.AddrNode;

    // The door runs in the node's work directory: relative directories
    // start there.
    const char drive = DosCurrentDrive();
    const std::string start_dir = DosGetCurrentDir();
    const bool work_dir_exists = DosChangeDir(work_dir) == 0;
    const auto none = [](const std::string& item, const char* what) {
      return Bad(item, std::string("none: SetVorn.CFG leaves it empty, and the door ") + what + "; " +
                           kRerunSetvorn + " and name it");
    };
    findings.push_back(form_empty ? none("form directory", "ends every call with 6 before the questions")
                                  : CheckWritableDirectory("form directory", form_dir, "the forms are saved here",
                                                           work_dir_exists, work_dir));
    findings.push_back(netmail_empty ? none("netmail directory", "ends every call with 6 before the questions")
                                     : CheckWritableDirectory("netmail directory", netmail_dir,
                                                              "the netmail goes here", work_dir_exists, work_dir));
    const std::string ansi_dir = setup.AnsiDir.Str();
    if (Trim(ansi_dir).empty()) {
      findings.push_back(none("screen directory", "shows the caller no screens"));
    } else if (IsRelative(ansi_dir) && !work_dir_exists) {
      findings.push_back(Bad("screen directory", "\"" + ansi_dir + "\" is relative to the work directory " +
                                                     work_dir + ", which vorn-run makes anew; give setvorn a full path"));
    } else if (int code = DosDirectoryUsable(ansi_dir); code != 0) {
      findings.push_back(Bad("screen directory", ShownDirectory(ansi_dir) + ": " + DosErrorText(code) +
                                                     "; put the five screens there, or " + kRerunSetvorn));
    } else {
      if (IsRelative(ansi_dir)) {
        findings.push_back(Bad("screen directory", "\"" + ansi_dir + "\" is relative: from the work directory " +
                                                       work_dir + " it leads to " + ShownDirectory(ansi_dir) +
                                                       "; give setvorn a full path"));
      } else {
        findings.push_back(Good("screen directory", ShownDirectory(ansi_dir)));
      }
      const std::vector<ScreenProblem> missing = UnopenableScreens(ansi_dir);
      for (const char* name : kDoorScreens) {
        bool found = true;
        for (const ScreenProblem& problem : missing) {
          if (std::string_view(problem.name) == name) {
            findings.push_back(Bad(std::string("screen ") + name,
                                   problem.host_path + ": " + DosErrorText(problem.code) +
                                       "; the caller would see \"ShowFile Error: missing file\" instead"));
            found = false;
          }
        }
        if (found) findings.push_back(Good(std::string("screen ") + name, DosToAbsoluteHostPath(ShowFileName(name, ansi_dir))));
      }
    }
    findings.push_back(CheckAddress(setup));
    (void)DosRestoreDir(drive, start_dir);  // the checks are done; a start directory gone stays gone
  }

  findings.insert(findings.end(), drop_findings.begin(), drop_findings.end());
  CheckWorkDirectory(where, node, findings);
  return findings;
}

std::string FindingLine(const Finding& finding) {
  return std::string(finding.ok ? "ok       " : "PROBLEM  ") + finding.item + ": " + finding.text;
}

}  // namespace setupcheck
