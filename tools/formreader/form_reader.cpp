#include "tools/formreader/form_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using form_layout::Line;

// A form is about 1.3 KB; anything far larger is not one, and is not read whole.
constexpr std::uintmax_t kFormSizeLimit = 64 * 1024;
constexpr std::string_view kTempExtension = ".TMP";
constexpr char kTemporaryReason[] = "a temporary file (a form still being written, or left by a door that was cut off)";

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  text.remove_prefix(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(tail[i])) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at `at`, as a number within [low, high].
std::optional<int> TwoDigits(std::string_view text, std::size_t at, int low, int high) {
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return std::nullopt;
  int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "AA?BB?CC" with the separator `sep`: three two-digit numbers.
bool ReadTriple(std::string_view text, char sep, std::array<int, 3>& out, const std::array<int, 6>& ranges) {
  if (text.size() != 8 || text[2] != sep || text[5] != sep) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<int> value = TwoDigits(text, i * 3, ranges[i * 2], ranges[i * 2 + 1]);
    if (!value) return false;
    out[i] = *value;
  }
  return true;
}

// The label's words, for messages: " Via de Giro   J/N  : " gives "Via de Giro J/N".
std::string LabelWords(std::string_view label) {
  std::string words;
  for (char c : label) {
    if (c == ':') break;
    if (c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

std::string LineProblem(std::size_t number, std::string_view what) {
  return "line " + std::to_string(number) + " " + std::string(what);
}

// Checks one line against its place in the layout and takes its values.
std::optional<std::string> ReadLine(Line kind, std::string_view line, std::size_t number, std::size_t& field,
                                    FormContents& form) {
  switch (kind) {
    case Line::kBlank:
      if (!line.empty()) return LineProblem(number, "should be empty");
      return std::nullopt;
    case Line::kDashes:
      if (line != std::string(form_layout::kDashCount, '-')) return LineProblem(number, "should be a line of dashes");
      return std::nullopt;
    case Line::kTitle:
      if (line != form_layout::kTitleLine) return LineProblem(number, "is not the form's title");
      return std::nullopt;
    case Line::kTimeDate: {
      if (!line.starts_with(form_layout::kTimeLabel)) return LineProblem(number, "is not the time and date line");
      line.remove_prefix(form_layout::kTimeLabel.size());
      std::size_t at = line.find(form_layout::kDateLabel);
      if (at == std::string_view::npos) return LineProblem(number, "is not the time and date line");
      form.start_time = line.substr(0, at);
      form.start_date = line.substr(at + form_layout::kDateLabel.size());
      if (!ReadFormStamp(form, 2000)) return LineProblem(number, "holds no valid time and date");
      return std::nullopt;
    }
    case Line::kField: {
      const std::string_view label = form_layout::kFieldLabels[field];
      if (!line.starts_with(label)) return LineProblem(number, "is not labelled \"" + LabelWords(label) + "\"");
      form.fields[field] = line.substr(label.size());
      ++field;
      return std::nullopt;
    }
    case Line::kMadeAt: {
      std::size_t product = line.rfind(form_layout::kProductText);
      if (!line.starts_with(form_layout::kMadeAtLabel) || product == std::string_view::npos ||
          product < form_layout::kMadeAtLabel.size()) {
        return LineProblem(number, "does not say where and by what the form was made");
      }
      form.bbs_name = line.substr(form_layout::kMadeAtLabel.size(), product - form_layout::kMadeAtLabel.size());
      form.release = line.substr(product + form_layout::kProductText.size());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::int64_t ModifiedNs(const fs::path& path, std::error_code& error) {
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return 0;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

int LocalYear(std::int64_t modified_ns) {
  const std::time_t seconds = static_cast<std::time_t>(modified_ns / 1'000'000'000);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return 2000;
  return local.tm_year + 1900;
}

// The whole file, or the reason it cannot be read.
std::optional<std::string> ReadWhole(const fs::path& path, std::string& reason) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error_number = errno;
    reason = error_number == 0 ? "cannot be read"
                               : "cannot be read (" + std::generic_category().message(error_number) + ")";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kFormSizeLimit) break;
  }
  if (in.bad()) {
    reason = "cannot be read (read error)";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::string FormStampText(const FormStamp& stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", stamp.year, stamp.month, stamp.day, stamp.hour,
                stamp.minute, stamp.second);
  return text;
}

FormParse ParseForm(std::string_view bytes) {
  FormParse result;
  if (bytes.size() > kFormSizeLimit) {
    result.problem = "too large to be a form";
    return result;
  }
  FormContents form;
  std::size_t field = 0;
  std::size_t number = 0;
  for (Line kind : form_layout::kLines) {
    ++number;
    const std::size_t end = bytes.find(form_layout::kLineEnd);
    if (end == std::string_view::npos) {
      if (bytes.find('\n') != std::string_view::npos) {
        result.problem = LineProblem(number, "is not ended by CR LF");
      } else if (number == 1 && bytes.empty()) {
        result.problem = "empty";
      } else if (bytes.empty()) {
        result.problem = "truncated: ends after line " + std::to_string(number - 1);
      } else {
        result.problem = "truncated: ends in line " + std::to_string(number);
      }
      return result;
    }
    if (std::optional<std::string> problem = ReadLine(kind, bytes.substr(0, end), number, field, form)) {
      result.problem = *problem;
      return result;
    }
    bytes.remove_prefix(end + form_layout::kLineEnd.size());
  }
  if (!bytes.empty()) {
    result.problem = "has more than " + std::to_string(form_layout::kLines.size()) + " lines";
    return result;
  }
  result.form = std::move(form);
  return result;
}

std::optional<FormStamp> ReadFormStamp(const FormContents& form, int near_year) {
  std::array<int, 3> time{};
  std::array<int, 3> date{};
  if (!ReadTriple(form.start_time, ':', time, {0, 23, 0, 59, 0, 59})) return std::nullopt;
  if (!ReadTriple(form.start_date, '-', date, {1, 12, 1, 31, 0, 99})) return std::nullopt;
  // The form keeps two digits of the year. A form is written before its file
  // time, so the year is the latest with those digits that is at most one
  // year after the file's (the one year allows for a clock set back).
  int year = near_year - near_year % 100 + date[2];
  if (year + 100 <= near_year + 1) year += 100;
  if (year > near_year + 1) year -= 100;
  return FormStamp{year, date[0], date[1], time[0], time[1], time[2]};
}

NameKind ClassifyName(std::string_view name) {
  const std::string_view extension = form_layout::kFormExtension;
  if (EndsWithIgnoringCase(name, kTempExtension)) return NameKind::kTemporary;
  if (name.size() != form_layout::kBaseNameLength + extension.size() || !EndsWithIgnoringCase(name, extension)) {
    return NameKind::kOther;
  }
  const std::string_view base = name.substr(0, form_layout::kBaseNameLength);
  for (char c : base) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '.' || c == ' ') return NameKind::kOther;
  }
  // The counter (1 upward) ends the base name, so its last digits are never all zeros.
  std::size_t digits_from = base.size();
  while (digits_from > 0 && IsDigit(base[digits_from - 1])) --digits_from;
  const std::string_view counter = base.substr(digits_from);
  if (counter.empty() || counter.find_first_not_of('0') == std::string_view::npos) return NameKind::kOther;
  return NameKind::kForm;
}

namespace {

// A directory entry's name, and its kind as the listing gave it (a
// symbolic link not followed; unknown where the file system does not say).
struct ListedName {
  std::string name;
  fs::file_type type = fs::file_type::unknown;
};

// Whether the entry at `path` is of kind `wanted`, following a symbolic
// link: the listing's kind where it gave one, else the file's status.
bool ListedAs(const fs::path& path, fs::file_type listed, fs::file_type wanted, std::error_code& error) {
  if (listed != fs::file_type::symlink && listed != fs::file_type::unknown && listed != fs::file_type::none) {
    error.clear();
    return listed == wanted;
  }
  return fs::status(path, error).type() == wanted;
}

}  // namespace

FormAnswers::FormAnswers(const std::array<std::string, form_layout::kFieldCount>& fields) {
  std::size_t size = 0;
  for (const std::string& field : fields) size += field.size();
  text_.reserve(size);
  for (std::size_t n = 0; n < fields.size(); ++n) {
    text_ += fields[n];
    ends_[n] = static_cast<std::uint32_t>(text_.size());
  }
}

FormDirectory ReadFormDirectory(const fs::path& dir) {
  FormDirectory result;
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) {
    result.error = error.message();
    return result;
  }
  // The names and the kinds the listing gives, not the entries: a directory
  // may hold very many forms.
  std::vector<ListedName> sorted;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    std::error_code type_error;
    sorted.push_back({entries->path().filename().string(), entries->symlink_status(type_error).type()});
  }
  if (error) {
    result.error = error.message();
    return result;
  }
  result.readable = true;
  std::sort(sorted.begin(), sorted.end(),
            [](const ListedName& a, const ListedName& b) { return fs::path(a.name) < fs::path(b.name); });
  std::size_t form_names = 0;
  for (const ListedName& listed : sorted) form_names += ClassifyName(listed.name) == NameKind::kForm ? 1 : 0;
  result.registrations.reserve(form_names);

  for (const ListedName& listed : sorted) {
    const std::string& name = listed.name;
    const fs::path path = dir / name;
    std::error_code status_error;
    const bool is_directory = ListedAs(path, listed.type, fs::file_type::directory, status_error);
    if (is_directory) {
      result.strays.push_back({name, "a directory, not a form"});
      continue;
    }
    switch (ClassifyName(name)) {
      case NameKind::kTemporary:
        result.strays.push_back({name, kTemporaryReason});
        continue;
      case NameKind::kOther:
        result.strays.push_back({name, "not named as a form"});
        continue;
      case NameKind::kForm: break;
    }
    if (!ListedAs(path, listed.type, fs::file_type::regular, status_error)) {
      result.strays.push_back({name, status_error ? "cannot be read (" + status_error.message() + ")" : "not a file"});
      continue;
    }
    std::string reason;
    std::optional<std::string> bytes = ReadWhole(path, reason);
    if (!bytes) {
      result.unreadable.push_back({name, reason});
      continue;
    }
    std::error_code time_error;
    const std::int64_t modified_ns = ModifiedNs(path, time_error);
    if (time_error) {
      result.unreadable.push_back({name, "cannot be read (" + time_error.message() + ")"});
      continue;
    }
    FormParse parse = ParseForm(*bytes);
    if (!parse.form) {
      result.strays.push_back({name, "not a form of this door: " + parse.problem});
      continue;
    }
    Registration registration;
    registration.stamp = *ReadFormStamp(*parse.form, LocalYear(modified_ns));
    registration.fields = FormAnswers(parse.form->fields);
    registration.file_name = name;
    registration.modified_ns = modified_ns;
    result.registrations.push_back(std::move(registration));
  }
  std::stable_sort(result.registrations.begin(), result.registrations.end(),
                   [](const Registration& a, const Registration& b) {
                     if (a.stamp != b.stamp) return a.stamp < b.stamp;
                     if (a.modified_ns != b.modified_ns) return a.modified_ns < b.modified_ns;
                     return a.file_name < b.file_name;
                   });
  return result;
}
