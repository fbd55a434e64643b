// What the text drop files share: their lines (LF or CR LF, a DOS
// end-of-file mark), a reader that takes numbers and texts by line and
// names the first fault by its line, and the forms of value several
// formats share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/text_helpers.h"
#include "tools/dropconv/drop_convert.h"

namespace dropconv {

constexpr long kMaxMinutes = 32767;  // the door counts its minutes left in 16 bits
constexpr long kMaxWord = 65535;

// A whole decimal number: an optional sign and up to nine digits.
std::optional<long> Decimal(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// "COM1", "COM1:", "COM0:" (local): the port number, or nullopt.
std::optional<long> PortNumber(const std::string& text);

// What packages write where they know no telephone number: zeros
// (00-0000-0000 of Magicka and Talisman, 000-000-0000), the made-up
// 123-456-7890 of ENiGMA½, or no number at all (WWIV's caller's name on
// DOOR.SYS line 13, N/A). None of it is the caller's.
bool IsPlaceholderPhone(std::string_view text);
// What a package writes for a town it does not know: ENiGMA½'s "Anywhere".
bool IsPlaceholderTown(std::string_view text);

// The lines of a text drop file: LF or CR LF line ends, a DOS end-of-file
// mark ends the text; any other control byte means it is not a text file.
struct TextLines {
  std::vector<std::string> lines;
  std::optional<Problem> problem;
};
TextLines SplitLines(const Source& source);

// Code page 437 bytes of a UTF-8 text: a character the code page lacks
// becomes "?". A text that is not UTF-8 is taken as code page 437 already.
std::string Utf8TextToCp437(std::string_view text);

// The caller's name, when the file gives one.
void SetName(Fields& fields, const std::string& name);

// Reads the lines of one text format and records what is wrong with them.
class LineReader {
 public:
  LineReader(const Source& source, const TextLines& text, Parsed& parsed)
      : source_(source), text_(text), parsed_(parsed) {}

  bool Has(int line) const { return line <= static_cast<int>(text_.lines.size()); }
  std::string Text(int line) const { return Has(line) ? Trim(text_.lines[static_cast<std::size_t>(line) - 1]) : ""; }

  // Fails when the file ends before `line` (the last one the format needs).
  bool Need(int line, const char* what) {
    if (Has(line)) return true;
    Fail(line, "is missing (" + std::string(what) + "); the file has " + std::to_string(text_.lines.size()) +
                   " line" + (text_.lines.size() == 1 ? "" : "s"));
    return false;
  }

  std::optional<long> Number(int line, const char* what, long low, long high) {
    std::string text = Text(line);
    std::optional<long> value = Decimal(text);
    if (!value) {
      Fail(line, std::string(what) + " \"" + text + "\" is not a number");
      return std::nullopt;
    }
    if (*value < low || *value > high) {
      Fail(line, std::string(what) + " " + std::to_string(*value) + " is not between " + std::to_string(low) +
                     " and " + std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  // A counter the door only shows: taken when it is a number, else left out.
  void Counter(int line, const char* field) {
    if (!Has(line)) return;
    if (std::optional<long> value = Decimal(Text(line)); value && *value >= 0) {
      parsed_.fields[field] = std::to_string(*value);
    }
  }
  void TextField(int line, const char* field) {
    if (Has(line) && !Text(line).empty()) parsed_.fields[field] = Text(line);
  }

  void Fail(int line, const std::string& what) {
    if (!parsed_.problem) parsed_.problem = Problem{source_.name, line, what, kExitNoUserFile};
  }
  bool Failed() const { return parsed_.problem.has_value(); }

 private:
  const Source& source_;
  const TextLines& text_;
  Parsed& parsed_;
};

// A text format's file read through its line parser.
void ReadTextFormat(const Source& source, Parsed& parsed, void (*parse)(LineReader&, Fields&));

}  // namespace dropconv
