// Reads the drop files today's BBS packages leave for a door (BBSDEV.DRP,
// DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, EXITINFO.BBS in either
// size; each format is a file of its own, see drop_format.h) and makes from
// them the two files the door reads: DORINFO1.DEF and a 2,363-byte
// EXITINFO.BBS. Pure functions on file contents; the launcher does the file
// system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/process/exit_reason.h"
#include "session/exitinfo_record.h"

namespace dropconv {

// The door's own exit codes for the cases the converter can end in.
constexpr int kExitNoUserFile = ::kExitNoDorinfo;   // no usable DORINFO1.DEF
constexpr int kExitNoExitInfo = ::kExitNoExitInfo;  // no usable EXITINFO.BBS

// The drop files (their order of preference is DropFormats()'s).
enum class Kind { kDoor32, kDoorSys, kDorinfo, kExitInfoFull, kExitInfoShort, kBbsDev, kChain };

struct Source {
  Kind kind = Kind::kDoor32;
  std::string name;   // as it is named in the drop directory
  std::string bytes;
  std::optional<std::int64_t> modified_s;  // when it was last written (seconds since 1970), if known
};

// What is wrong with the input: the file, the line (0 for the file as a
// whole) and the door's exit code for the case.
struct Problem {
  std::string file;
  int line = 0;
  std::string what;
  int exit_code = kExitNoUserFile;
};
std::string ProblemText(const Problem& problem);

// Drop-file text (code page 437) as the sysop's terminal shows it: in its
// characters, UTF-8 where the locale says so (as vorn-forms shows a form),
// else ASCII look-alikes; control codes as the PC's symbols, never raw bytes.
std::string ShownText(std::string_view cp437, bool utf8);
// ProblemText with the file's text shown so.
std::string ShownProblemText(const Problem& problem, bool utf8);

// What one drop file says about the caller, by field name (the EXITINFO
// field names of mkdropfiles, and a few more: time-left, node, port, local,
// ansi, baud-text, bbs-name, sysop-name, first-name, last-name, comm-type,
// comm-handle, bbs-id). A field the file does not hold is absent.
using Fields = std::map<std::string, std::string>;
struct Parsed {
  Fields fields;
  std::optional<Problem> problem;
};
Parsed ParseSource(const Source& source);

// The kind of a file in the drop directory by its name (any case), or
// nullopt for files that are not drop files. EXITINFO.BBS is told by size.
std::optional<Kind> KindOfName(const std::string& name, std::size_t size);
constexpr std::size_t kShortExitInfoMin = 399;   // the user record complete
constexpr std::size_t kShortExitInfoMax = 1024;

struct ConvertOptions {
  std::optional<long> node;  // --node; else the drop file's
  bool remote = false;       // --fossil given: the caller is on that line
  std::optional<std::string> sysop_name;  // --sysop; else the drop file's
  std::optional<std::string> bbs_name;    // --bbs-name; else the drop file's
  std::optional<std::int64_t> now_s;      // when vorn-run started (seconds since 1970); unset: no age judged
  bool any_age = false;                   // --any-age: the newest user file may be of any age
};

struct Conversion {
  std::string dorinfo;              // DORINFO1.DEF, lines ended by CR LF
  ExitInfoRecord exitinfo;          // EXITINFO.BBS for the door
  std::optional<std::string> kept;  // the BBS's own 2,363-byte record passed on as it is
  long node = 1;
  bool local = true;
  std::optional<int> comm_type;     // DOOR32.SYS: 0 local, 1 serial, 2 telnet
  long comm_handle = -1;
  std::string comm_file;            // the DOOR32.SYS they came from, as named
  int comm_line = 2;                // the line of comm_file that gives the handle
  bool raw_socket = false;          // the socket carries the caller's bytes without telnet
  bool utf8 = false;                // the caller's terminal speaks UTF-8 (BBSDEV.DRP line 12)
  std::string bbs_id;               // DOOR32.SYS line 4, BBSDEV.DRP line 14: the BBS software and version
  std::vector<std::string> used;    // the files read, in order of preference
  std::vector<std::string> set_aside;  // files not of this call, each with its age and why
  std::vector<std::string> notes;      // values missing, and what else the sysop should know
};

// Synchronet hands a socket door its passthru socket, which carries the
// caller's bytes raw (it does the telnet itself): no telnet on that handle.
bool IsRawSocketBbs(const std::string& bbs_id);

// Takes this call's drop files (tools/dropconv/call_files.h: the newest user file
// and those written with it for the same caller; every other file is set
// aside and named), reads each, and merges them: every field comes from the
// most preferred file that has it. A sysop's or BBS name that neither the
// options nor a file give is named in the notes.
std::variant<Conversion, Problem> Convert(std::vector<Source> sources, const ConvertOptions& options);

// Reads the drop files in a directory: every name in any case. Of several
// DORINFOn.DEF the one for the node is taken (n in decimal or hex).
// `bbsdev_drp` is the BBSDEV_DRP environment variable: the path of this
// call's BBSDEV.DRP, which a BBS may keep outside the drop directory; one
// it names that cannot be read is refused.
std::variant<std::vector<Source>, Problem> ReadDropDir(const std::filesystem::path& dir,
                                                       std::optional<long> node,
                                                       const std::string& bbsdev_drp = "");

}  // namespace dropconv
