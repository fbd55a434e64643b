// Reads back the registration forms the door saves: which names are forms,
// the labelled lines of one form, and every form in a directory, oldest
// first. Nothing here writes a file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/form_layout.h"

// A form's date and time: the door's start, as the form's time and date line
// holds it, with the century added.
struct FormStamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  auto operator<=>(const FormStamp&) const = default;
};

// "YYYY-MM-DD HH:MM:SS".
std::string FormStampText(const FormStamp& stamp);

// What one form holds, as code page 437 text exactly as in the file.
struct FormContents {
  std::string start_time;  // HH:MM:SS
  std::string start_date;  // MM-DD-YY
  std::array<std::string, form_layout::kFieldCount> fields;
  std::string bbs_name;
  std::string release;
};

// A form, or why the text is not one of the door's forms.
struct FormParse {
  std::optional<FormContents> form;
  std::string problem;
};
FormParse ParseForm(std::string_view bytes);

// The form's stamp; its two-digit year becomes the latest year with those
// digits that is at most one after `near_year` (the year the file was last
// written). nullopt when the time or the date is not valid.
std::optional<FormStamp> ReadFormStamp(const FormContents& form, int near_year);

// What a directory entry's name says it is.
enum class NameKind {
  kForm,       // eight characters ending in the counter's digits, then ".DON"
  kTemporary,  // ".TMP": a form still being written, or left by a door that was cut off
  kOther,
};
NameKind ClassifyName(std::string_view name);

// The answers of one form, the fields the list shows, kept in one piece: a
// directory of many forms costs little more than the answers themselves.
class FormAnswers {
 public:
  FormAnswers() = default;
  explicit FormAnswers(const std::array<std::string, form_layout::kFieldCount>& fields);
  std::string_view operator[](std::size_t field) const {
    const std::size_t begin = field == 0 ? 0 : ends_[field - 1];
    return std::string_view(text_).substr(begin, ends_[field] - begin);
  }

 private:
  std::string text_;
  std::array<std::uint32_t, form_layout::kFieldCount> ends_{};  // where each field ends in text_
};

struct Registration {
  FormStamp stamp;
  FormAnswers fields;
  std::string file_name;
  std::int64_t modified_ns = 0;  // the file's modification time
};

// An entry that is not listed, and why.
struct SkippedEntry {
  std::string name;
  std::string reason;
};

struct FormDirectory {
  bool readable = false;
  std::string error;                        // why the directory cannot be read
  std::vector<Registration> registrations;  // oldest first
  std::vector<SkippedEntry> strays;         // entries that are not forms of this door
  std::vector<SkippedEntry> unreadable;     // forms that could not be read
};

// Reads every entry of a directory (in name order) and sorts the forms by
// their stamp, then by modification time, then by name.
FormDirectory ReadFormDirectory(const std::filesystem::path& dir);
