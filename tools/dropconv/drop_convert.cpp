#include "tools/dropconv/drop_convert.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/console/console_glyphs.h"
#include "platform/dos/cp437.h"
#include "platform/dos/le.h"
#include "platform/dos/text_helpers.h"
#include "tools/dropconv/call_files.h"
#include "tools/dropconv/drop_format.h"
#include "tools/dropconv/drop_lines.h"
#include "tools/dropconv/exitinfo_fields.h"

namespace dropconv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxTextFileSize = 64 * 1024;
constexpr std::size_t kMaxRecordFileSize = 4096;
constexpr std::uint8_t kAttrAnsi = 0x08;  // user attribute bit 3 in both record layouts

// Record fields a text drop file may give, copied into a new record by name.
constexpr std::array kRecordFields = {
    "name",        "location",  "handle",      "voice-phone", "data-phone", "last-time",    "last-date",
    "birth-date",  "sub-date",  "security",    "no-calls",    "uploads",    "downloads",    "uploads-k",
    "downloads-k", "msgs-posted", "credit",    "total-calls", "elapsed",    "screen-length", "number-pages",
    "baud-rate",   "attribute", "flags-a",     "flags-b",     "flags-c",    "flags-d",
};

// Whether DORINFOn.DEF is named for a node: n in decimal or in hex, or
// ENiGMA½'s 0 for node 10 and a, b, ... from node 11.
bool DorinfoIsForNode(const std::string& name, long node) {
  const std::string n = AsciiUpperCase(name.substr(7, name.size() - 11));
  char hex[8];
  std::snprintf(hex, sizeof hex, "%lX", node);
  const bool enigma = (node == 10 && n == "0") || (node >= 11 && node <= 36 && n.size() == 1 &&
                                                    n[0] == static_cast<char>('A' + (node - 11)));
  return n == std::to_string(node) || n == hex || enigma;
}

// Splits a full name for DORINFO1.DEF: the first word, and the rest.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  const auto space = name.find(' ');
  if (space == std::string::npos) return {name, ""};
  return {name.substr(0, space), Trim(name.substr(space + 1))};
}

std::string Line(const std::string& text) { return text + "\r\n"; }

}  // namespace

std::string ProblemText(const Problem& problem) {
  if (problem.file.empty()) return problem.what;
  std::string text = problem.file;
  if (problem.line > 0) text += " line " + std::to_string(problem.line);
  return text + ": " + problem.what;
}

std::string ShownText(std::string_view cp437, bool utf8) {
  std::string shown;
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else if (utf8) {
      AppendUtf8(shown, Cp437ToUnicode(byte));
    } else {
      shown += ConsoleAsciiGlyph(byte);
    }
  }
  return shown;
}

std::string ShownProblemText(const Problem& problem, bool utf8) {
  Problem shown = problem;
  shown.what = ShownText(problem.what, utf8);
  return ProblemText(shown);
}

bool IsRawSocketBbs(const std::string& bbs_id) { return StartsWithNoCase(bbs_id, "Synchronet"); }


std::variant<Conversion, Problem> Convert(std::vector<Source> sources, const ConvertOptions& options) {
  Conversion conversion;
  auto chosen = ChooseCallFiles(std::move(sources), CallRules{options.now_s, options.any_age});
  if (auto* problem = std::get_if<Problem>(&chosen)) return *problem;
  const CallFiles& call = std::get<CallFiles>(chosen);
  conversion.set_aside = call.set_aside;
  conversion.notes = call.notes;
  MergedCall merged_call = MergeCallFiles(call);
  conversion.used = merged_call.used;
  if (merged_call.kept) conversion.kept = call.files[*merged_call.kept].source.name;
  // Each field with the index of the file it came from.
  std::map<std::string, std::pair<std::string, std::size_t>> merged;
  for (const auto& [name, field] : merged_call.fields) merged.emplace(name, std::make_pair(field.value, field.file));
  // BBSDEV.DRP names the caller by the alias alone: the door's name when no
  // file gives the real one.
  if (!merged.count("name") && merged.count("handle")) merged["name"] = merged["handle"];

  // Every text goes into a line-based file: a control byte in it (a CR LF
  // in a record's town) would shift the lines, so it becomes a space, as
  // the door makes it of one in DORINFO1.DEF.
  for (auto& [name, value] : merged) value.first = Trim(PlainText(value.first));
  auto field = [&](const char* name) -> std::optional<std::string> {
    auto it = merged.find(name);
    if (it == merged.end()) return std::nullopt;
    return it->second.first;
  };
  auto number = [&](const char* name, long fallback) {
    std::optional<std::string> text = field(name);
    return text ? std::stol(*text) : fallback;
  };

  if (options.sysop_name) merged["sysop-name"] = {*options.sysop_name, call.files.size()};
  if (options.bbs_name) merged["bbs-name"] = {*options.bbs_name, call.files.size()};
  // "door32.sys names no sysop", or of several "door32.sys, door.sys: none
  // names a sysop".
  std::string used_names;
  for (const std::string& name : conversion.used) used_names += (used_names.empty() ? "" : ", ") + name;
  auto names_none = [&](const char* what) {
    return conversion.used.size() == 1 ? used_names + " names no " + what
                                       : used_names + ": none names a " + what;
  };
  if (Trim(field("sysop-name").value_or("")).empty()) {
    conversion.notes.push_back(names_none("sysop") + ": the netmail goes to nobody; give --sysop NAME");
  }
  if (Trim(field("bbs-name").value_or("")).empty()) {
    conversion.notes.push_back(names_none("BBS") + ": the form and the closing line leave it out; give "
                               "--bbs-name NAME");
  }
  conversion.bbs_id = field("bbs-id").value_or("");

  conversion.node = options.node ? *options.node : number("node", 1);
  // The user file is a DORINFOn.DEF for another node than the one asked
  // for, the only one there: it is taken, and said. DORINFO1.DEF is the name
  // many packages write on every node.
  const Source& user_file = call.files.front().source;
  if (user_file.kind == Kind::kDorinfo && options.node && user_file.name.size() >= 12 &&
      AsciiUpperCase(user_file.name) != "DORINFO1.DEF" && !DorinfoIsForNode(user_file.name, *options.node)) {
    conversion.notes.push_back(user_file.name + " is for another node than " + std::to_string(*options.node) +
                               " and the only DORINFOn.DEF there: its caller is taken for node " +
                               std::to_string(*options.node));
  }
  conversion.local = !options.remote && field("local").value_or("1") == "1";
  if (std::optional<std::string> type = field("comm-type")) {
    conversion.comm_type = std::stoi(*type);
    conversion.comm_handle = number("comm-handle", -1);
    const Source& comm_source = call.files[merged["comm-type"].second].source;
    conversion.comm_file = comm_source.name;
    conversion.comm_line = comm_source.kind == Kind::kBbsDev ? 3 : 2;
  }
  conversion.raw_socket = field("raw-socket").value_or("0") == "1";
  conversion.utf8 = field("utf8").value_or("0") == "1";

  // DORINFO1.DEF: the names as the drop file split them when the name came
  // from that same file, otherwise the first word and the rest.
  const std::string name = field("name").value_or("");
  std::pair<std::string, std::string> names = SplitName(name);
  if (merged.count("first-name") && merged["first-name"].second == merged["name"].second) {
    names = {merged["first-name"].first, merged["last-name"].first};
  }
  std::pair<std::string, std::string> sysop = SplitName(field("sysop-name").value_or(""));
  const long port = conversion.local ? 0 : std::max(1L, number("port", 1));
  std::string baud_text = field("baud-text").value_or("");
  if (baud_text.empty()) baud_text = std::to_string(number("baud-rate", 0)) + " BAUD,N,8,1";
  conversion.dorinfo = Line(field("bbs-name").value_or("")) + Line(sysop.first) + Line(sysop.second) +
                       Line("COM" + std::to_string(port)) + Line(baud_text) + Line("0") + Line(names.first) +
                       Line(names.second) + Line(field("location").value_or("")) +
                       Line(field("ansi").value_or("0")) + Line(std::to_string(number("security", 0))) +
                       Line(std::to_string(number("time-left", 5)));

  // EXITINFO.BBS: the BBS's own full record as it is, else one made from
  // the fields; what no file gives stays zero, as the door starts it.
  if (conversion.kept) {
    const std::string& kept = call.files[*merged_call.kept].source.bytes;
    std::copy(kept.begin(), kept.end(), conversion.exitinfo.bytes.begin());
  } else {
    for (const char* record_field : kRecordFields) {
      std::optional<std::string> value = field(record_field);
      if (!value) continue;
      if (std::string_view(record_field) == "baud-rate") value = std::to_string(std::min(std::stol(*value), kMaxWord));
      exitinfo_fields::SetField(conversion.exitinfo, record_field, *value);
    }
    if (field("ansi").value_or("0") == "1") conversion.exitinfo.bytes[exitinfo::kAttribute] |= kAttrAnsi;
  }
  return conversion;
}

namespace {

std::optional<std::int64_t> ModifiedSeconds(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

}  // namespace

std::variant<std::vector<Source>, Problem> ReadDropDir(const fs::path& dir, std::optional<long> node,
                                                       const std::string& bbsdev_drp) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return Problem{dir.string(), 0, "cannot be read: " + error.message()};
  std::vector<fs::path> paths;
  for (const auto& entry : entries) {
    if (entry.is_regular_file(error)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());

  std::vector<Source> sources;
  std::vector<Source> dorinfos;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) continue;
    std::optional<Kind> kind = KindOfName(name, size);
    if (!kind) continue;
    const bool record = *kind == Kind::kExitInfoFull || *kind == Kind::kExitInfoShort;
    if (size > (record ? kMaxRecordFileSize : kMaxTextFileSize)) {
      return Problem{name, 0, "has " + std::to_string(size) + " bytes, too many for a drop file",
                     record ? kExitNoExitInfo : kExitNoUserFile};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return Problem{name, 0, "cannot be read", record ? kExitNoExitInfo : kExitNoUserFile};
    Source source{*kind, name, bytes, ModifiedSeconds(path)};
    if (*kind == Kind::kDorinfo) {
      dorinfos.push_back(source);
    } else {
      // Two of a kind (names in another case): the call's files decide which.
      sources.push_back(source);
    }
  }
  if (dorinfos.size() == 1) {
    sources.push_back(dorinfos.front());
  } else if (dorinfos.size() > 1) {
    const long wanted = node.value_or(1);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%lX", wanted);
    auto match = std::find_if(dorinfos.begin(), dorinfos.end(), [&](const Source& s) {
      const std::string n = AsciiUpperCase(s.name.substr(7, s.name.size() - 11));
      return n == std::to_string(wanted) || n == hex;
    });
    if (match == dorinfos.end()) {
      std::string names;
      for (const Source& s : dorinfos) names += (names.empty() ? "" : ", ") + s.name;
      return Problem{names, 0, "several DORINFOn.DEF files and none for node " + std::to_string(wanted) +
                                   "; give the node with --node"};
    }
    sources.push_back(*match);
  }
  // The BBSDEV.DRP the BBS names, wherever it is; one in the drop directory
  // is the same file or another call's.
  if (!bbsdev_drp.empty()) {
    const fs::path path(bbsdev_drp);
    std::erase_if(sources, [&](const Source& source) {
      return source.kind == Kind::kBbsDev && fs::equivalent(dir / source.name, path, error);
    });
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || !fs::is_regular_file(path, error)) {
      return Problem{"BBSDEV_DRP", 0,
                     "names " + bbsdev_drp + ", which is no file that can be read" +
                         (error ? ": " + error.message() : std::string())};
    }
    if (size > kMaxTextFileSize) {
      return Problem{bbsdev_drp, 0, "has " + std::to_string(size) + " bytes, too many for a drop file"};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return Problem{bbsdev_drp, 0, "cannot be read (named by BBSDEV_DRP)"};
    sources.push_back({Kind::kBbsDev, bbsdev_drp, bytes, ModifiedSeconds(path)});
  }
  return sources;
}

}  // namespace dropconv
