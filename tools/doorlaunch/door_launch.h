// The decisions of vorn-run that need no process of their own: its command
// line, the FOSSIL setting for the door, and where the work directories go.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/exit_reason.h"
#include "tools/dropconv/drop_convert.h"

namespace doorlaunch {

// Exit codes of vorn-run's own, beside the door's.
constexpr int kExitUsage = 64;         // a wrong command line, as every program's
constexpr int kExitDirectory = kExitDirectoryError;  // the door's "directory error": no work directory
constexpr int kExitNoDoor = 127;       // the door program cannot be started

struct Options {
  std::optional<std::string> fossil;
  std::optional<long> node;
  bool utf8 = false;
  std::optional<std::string> door_dir;
  std::optional<std::string> work_dir;
  std::optional<std::string> door_program;
  std::optional<std::string> sysop_name;  // for the drop files that name no sysop
  std::optional<std::string> bbs_name;    // for the drop files that name no BBS
  std::optional<std::string> config_file;  // --config: vorn-run's settings file
  std::string drop_dir;
  std::vector<std::string> door_args;  // after DROPDIR, handed to the door
  bool help = false;
  bool version = false;
  bool check = false;  // --check: report on the set-up, run nothing
  bool any_age = false;  // --any-age: drop files of any age, for trying sample files
};

struct ParsedOptions {
  Options options;
  std::string problem;  // empty when the command line is right
};
ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

// vorn-run's settings file: "key = value" lines (the long options' names
// without "--": dir, work, vorn, sysop, bbs-name, fossil, utf8), "#" starts
// a comment. Fills what the command line left unset, so options win.
// Returns "" or the problem, with its line ("line 3: unknown setting x").
std::string ApplySettings(std::string_view text, Options& options);

// The settings file an installed vorn-run reads when --config names none.
inline constexpr const char* kInstalledSettingsFile = "/etc/vorn/vorn-run.conf";

// What the command line tells the drop-file converter, with the clock at
// vorn-run's start; the door's run and --check both convert with it.
dropconv::ConvertOptions ConvertOptionsFor(const Options& options, std::int64_t now_s);

// FOSSIL for the door: --fossil as given; else from DOOR32.SYS (comm type
// 1: the descriptor; 2: the descriptor, speaking telnet when it is a
// socket); else for a remote call the FOSSIL the BBS set, or stdio. A local
// call leaves it unset. --utf8 adds the utf8 option.
struct FossilChoice {
  std::optional<std::string> value;
  std::optional<dropconv::Problem> problem;
};
FossilChoice ChooseFossil(const dropconv::Conversion& conversion, const Options& options,
                          const char* inherited_fossil);

// The root of the per-node work directories: --work; else "work" in the
// door's directory, however it was found, so that every entry of a node
// shares its lock; nothing when neither is known.
std::optional<std::string> WorkRoot(const Options& options, const std::optional<std::string>& door_dir);

}  // namespace doorlaunch
