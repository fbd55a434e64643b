// Which of the drop files in a drop directory the BBS wrote for this call,
// and how their fields make one caller. A BBS writes a launch's drop files
// together, just before it starts the door; anything else in the directory
// (a file of another door entry, a record a clock set back dated ahead, a
// sample copied in days ago) is left from another call and gives nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/dropconv/drop_convert.h"

namespace dropconv {

// Files written this close to the newest user file were written for its
// launch: a BBS writes them within a second, a DOS file system keeps the
// time in steps of two.
constexpr std::int64_t kCallFilesSpread_s = 5;
// The newest user file must be this recent when vorn-run starts: a BBS
// writes it as it starts the door, and a file older than this is another
// call's, or this call's went elsewhere or into a form vorn-run does not read.
constexpr std::int64_t kMaxCallFileAge_s = 10 * 60;
// A file dated more than this ahead of the clock is not taken for the newest.
constexpr std::int64_t kClockAhead_s = 60;

struct CallRules {
  std::optional<std::int64_t> now_s;  // when vorn-run started; unset: no age is judged against the clock
  bool any_age = false;               // --any-age: a newest user file of any age is this call's
};

// The files that name the caller and the time left; one of them must be this call's.
bool IsUserFile(Kind kind);

struct CallFile {
  Source source;
  Fields fields;
};

struct CallFiles {
  std::vector<CallFile> files;         // this call's, in order of preference; the first is a user file
  std::vector<std::string> set_aside;  // each file not used: its name first, then its age and why
  std::vector<std::string> notes;      // what the sysop should know of the files used
};

// Decides which files are this call's: the newest user file (none dated
// ahead of the clock, and recent unless any_age), and the files written
// within kCallFilesSpread_s of it that name the same caller, one of each
// kind. Refuses when no user file is left, the newest is too old, or two
// user files of one second name different callers.
std::variant<CallFiles, Problem> ChooseCallFiles(std::vector<Source> sources, const CallRules& rules);

// A field of the merged caller and the index of the file it came from.
struct MergedField {
  std::string value;
  std::size_t file = 0;
};

struct MergedCall {
  std::map<std::string, MergedField> fields;
  std::vector<std::string> used;     // the files read, in order of preference
  std::optional<std::size_t> kept;   // the BBS's own 2,363-byte record, passed on as it is
};

// Every field from the most preferred file that has it; the time left is
// the least any file allows (files of one call agree, unless one of them
// counts in other units).
MergedCall MergeCallFiles(const CallFiles& call);

// An age for the sysop: seconds, minutes, hours or days.
std::string AgeText(std::int64_t seconds);

}  // namespace dropconv
