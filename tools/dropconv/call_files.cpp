#include "tools/dropconv/call_files.h"

#include <algorithm>

#include "platform/dos/text_helpers.h"
#include "tools/dropconv/drop_format.h"

namespace dropconv {

namespace {

constexpr long kMaxMinutes = 32767;

// Names compared as a sysop would: case and runs of spaces do not count.
std::string NameKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '_') {
      if (!key.empty() && key.back() != ' ') key += ' ';
    } else {
      key += AsciiUpperChar(c);
    }
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

// One caller: a name or alias of one file is a name or alias of the other,
// or the other names nobody (a record left blank).
bool SameCaller(const Fields& first, const Fields& other) {
  std::vector<std::string> names;
  for (const char* field : {"name", "handle"}) {
    if (auto it = first.find(field); it != first.end()) names.push_back(NameKey(it->second));
  }
  bool other_has_name = false;
  for (const char* field : {"name", "handle"}) {
    auto it = other.find(field);
    if (it == other.end()) continue;
    other_has_name = true;
    if (std::find(names.begin(), names.end(), NameKey(it->second)) != names.end()) return true;
  }
  return !other_has_name;
}

// The caller a file names, for the sysop's note.
std::string CallerName(const Fields& fields) {
  auto it = fields.find("name");
  if (it == fields.end()) it = fields.find("handle");
  return it == fields.end() ? std::string("nobody") : Trim(PlainText(it->second));
}

// The two kinds of EXITINFO.BBS are one file to the BBS: one of them is kept.
int KindSlot(Kind kind) { return kind == Kind::kExitInfoShort ? static_cast<int>(Kind::kExitInfoFull) : static_cast<int>(kind); }

bool Preferred(const Source& a, const Source& b) {
  return a.kind != b.kind ? Rank(a.kind) < Rank(b.kind) : a.name < b.name;
}

// How long before or after the newest user file a file was written.
std::string Relative(std::int64_t difference_s, const std::string& anchor) {
  if (difference_s == 0) return "in the same second as " + anchor;
  return AgeText(difference_s < 0 ? -difference_s : difference_s) + (difference_s < 0 ? " after " : " before ") +
         anchor;
}

}  // namespace

std::string AgeText(std::int64_t seconds) {
  if (seconds < 120) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minutes";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " hours";
  return std::to_string(seconds / 86400) + " days";
}

bool IsUserFile(Kind kind) { return FormatOf(kind).user_file; }

std::variant<CallFiles, Problem> ChooseCallFiles(std::vector<Source> sources, const CallRules& rules) {
  CallFiles call;
  auto set_aside = [&call](const std::string& note) { call.set_aside.push_back(note); };

  // A time ahead of the clock says nothing of when the file was written.
  if (rules.now_s) {
    std::erase_if(sources, [&](const Source& source) {
      if (!source.modified_s || *source.modified_s - *rules.now_s <= kClockAhead_s) return false;
      set_aside(source.name + " is dated " + AgeText(*source.modified_s - *rules.now_s) +
                " ahead of the clock, so it tells nothing of this call; it is not used");
      return true;
    });
  }

  // The newest user file is this call's; of one second, the most preferred.
  std::sort(sources.begin(), sources.end(), Preferred);
  const Source* anchor = nullptr;
  for (const Source& source : sources) {
    if (!IsUserFile(source.kind)) continue;
    if (!anchor || (source.modified_s && (!anchor->modified_s || *source.modified_s > *anchor->modified_s))) {
      anchor = &source;
    }
  }
  if (!anchor) {
    std::string what = "no BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT in the drop directory";
    if (!call.set_aside.empty()) {
      what = "no BBSDEV.DRP, DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT written for this call (" + call.set_aside.front() + ")";
    }
    return Problem{"", 0, what};
  }
  const Source newest = *anchor;
  if (newest.modified_s && rules.now_s) {
    const std::int64_t age_s = std::max<std::int64_t>(0, *rules.now_s - *newest.modified_s);
    if (age_s > kMaxCallFileAge_s && !rules.any_age) {
      return Problem{newest.name, 0,
                     "the newest drop file that names a caller was written " + AgeText(age_s) +
                         " before vorn-run started, so it is not this call's (a BBS writes it as it starts the "
                         "door; one more than " + AgeText(kMaxCallFileAge_s) +
                         " old is refused, and --any-age takes it to try sample files)"};
    }
    if (age_s > kMaxCallFileAge_s) {
      call.notes.push_back(newest.name + " was written " + AgeText(age_s) +
                           " before vorn-run started; taken as this call's (--any-age)");
    }
  }

  // The files written with it, newest first: one of each kind.
  std::vector<Source> candidates;
  for (const Source& source : sources) {
    if (source.name == newest.name) continue;
    const std::int64_t difference_s =
        source.modified_s && newest.modified_s ? *newest.modified_s - *source.modified_s : 0;
    if (difference_s > kCallFilesSpread_s) {
      set_aside(source.name + " was written " + AgeText(difference_s) + " before " + newest.name +
                "; it is left from an earlier call and not used");
    } else if (-difference_s > kCallFilesSpread_s) {
      set_aside(source.name + " was written " + AgeText(-difference_s) + " after " + newest.name +
                "; it is not of this call and not used");
    } else {
      candidates.push_back(source);
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Source& a, const Source& b) {
    if (a.modified_s.value_or(0) != b.modified_s.value_or(0)) return a.modified_s.value_or(0) > b.modified_s.value_or(0);
    return Preferred(a, b);
  });

  const ReadContext context{rules.now_s.value_or(SystemNowSeconds())};
  Parsed parsed_newest = ParseSource(newest, context);
  if (parsed_newest.problem) return *parsed_newest.problem;
  call.files.push_back({newest, parsed_newest.fields});
  for (const Source& source : candidates) {
    const std::int64_t difference_s =
        source.modified_s && newest.modified_s ? *newest.modified_s - *source.modified_s : 0;
    const auto same_slot = std::find_if(call.files.begin(), call.files.end(), [&](const CallFile& file) {
      return KindSlot(file.source.kind) == KindSlot(source.kind);
    });
    if (same_slot != call.files.end()) {
      set_aside(source.name + " is a second file of the kind of " + same_slot->source.name + ", written " +
                Relative(difference_s, newest.name) + "; it is not used");
      continue;
    }
    Parsed parsed = ParseSource(source, context);
    if (parsed.problem) return *parsed.problem;
    if (!SameCaller(parsed_newest.fields, parsed.fields)) {
      if (difference_s == 0 && newest.modified_s && source.modified_s && IsUserFile(source.kind)) {
        return Problem{"", 0,
                       newest.name + " and " + source.name + " were written in the same second and name " +
                           "different callers (" + CallerName(parsed_newest.fields) + ", " +
                           CallerName(parsed.fields) + "): which is this call's cannot be told"};
      }
      set_aside(source.name + " names another caller (" + CallerName(parsed.fields) + ") than " + newest.name +
                " (" + CallerName(parsed_newest.fields) + ") and was written " + Relative(difference_s, newest.name) +
                "; it is left from another call and not used");
      continue;
    }
    call.files.push_back({source, parsed.fields});
  }
  std::sort(call.files.begin(), call.files.end(),
                   [](const CallFile& a, const CallFile& b) { return Preferred(a.source, b.source); });
  return call;
}

MergedCall MergeCallFiles(const CallFiles& call) {
  MergedCall merged;
  std::optional<long> time_left;
  for (std::size_t i = 0; i < call.files.size(); ++i) {
    const CallFile& file = call.files[i];
    merged.used.push_back(file.source.name);
    for (const auto& [field, value] : file.fields) merged.fields.emplace(field, MergedField{value, i});
    if (auto it = file.fields.find("time-left"); it != file.fields.end()) {
      time_left = std::min(time_left.value_or(kMaxMinutes), std::stol(it->second));
    }
    if (file.source.kind == Kind::kExitInfoFull && !merged.kept) merged.kept = i;
  }
  if (time_left) merged.fields["time-left"].value = std::to_string(*time_left);
  return merged;
}

}  // namespace dropconv
