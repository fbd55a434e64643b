// vorn-forms' reader and output on a form directory holding one file of any
// name and any bytes. What goes to a terminal (the table, CSV shown there,
// the names of skipped files) is valid UTF-8 without a control character
// other than its line ends, C1 ones included; the CSV for a file keeps the
// answers as data and reads back as one header and one row per form, each
// of the same number of fields.
// Input: the length of the file name (low four bits of the first byte),
// the name, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/formreader/form_list.h"
#include "tools/formreader/form_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFormDir[] = "forms";

// Valid UTF-8 holding no C0 control other than the line ends, no DEL and no C1 control.
bool SafeForTerminal(std::string_view text, std::string_view line_end_controls) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if ((byte < 0x20 && line_end_controls.find(static_cast<char>(byte)) == std::string_view::npos) ||
          byte == 0x7F) {
        return false;
      }
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t code = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code >= 0x80 && code <= 0x9F) return false;
    at += length;
  }
  return true;
}

// RFC 4180 records: the number of fields of each.
std::vector<std::size_t> CsvRecordWidths(std::string_view csv) {
  std::vector<std::size_t> widths;
  std::size_t fields = 1;
  bool quoted = false;
  for (std::size_t at = 0; at < csv.size(); ++at) {
    const char c = csv[at];
    if (quoted) {
      if (c == '"' && at + 1 < csv.size() && csv[at + 1] == '"') {
        ++at;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++fields;
    } else if (c == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n') {
      widths.push_back(fields);
      fields = 1;
      ++at;
    }
  }
  fuzz_support::Expect(!quoted, "a CSV field left open");
  return widths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t name_length = std::min<std::size_t>(data[0] & 0x0F, size - 1);
  std::string name(reinterpret_cast<const char*>(data) + 1, name_length);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "Jansen_1.DON";
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + name_length, size - 1 - name_length);

  fuzz_support::ClearScratch();
  fs::create_directory(fuzz_support::ScratchDir() + kFormDir);
  fuzz_support::WriteScratchFile(std::string(kFormDir) + "/" + name, bytes);

  const FormDirectory directory = ReadFormDirectory(fuzz_support::ScratchDir() + kFormDir);
  fuzz_support::Expect(directory.readable, "the form directory could not be read");
  for (const std::vector<SkippedEntry>* skipped : {&directory.strays, &directory.unreadable}) {
    for (const SkippedEntry& entry : *skipped) {
      fuzz_support::Expect(SafeForTerminal(PrintableName(entry.name), ""), "a file name unsafe on a terminal");
      fuzz_support::Expect(SafeForTerminal(entry.reason, ""), "a reason unsafe on a terminal");
    }
  }

  fuzz_support::Expect(SafeForTerminal(FormListTable(directory.registrations), "\n"), "a table unsafe on a terminal");
  fuzz_support::Expect(SafeForTerminal(FormListCsv(directory.registrations, ControlCharacters::kShown), "\r\n"),
                       "CSV unsafe on a terminal");

  const std::vector<std::size_t> widths =
      CsvRecordWidths(FormListCsv(directory.registrations, ControlCharacters::kKept));
  fuzz_support::Expect(widths.size() == directory.registrations.size() + 1, "CSV without one row per form");
  for (std::size_t width : widths) {
    fuzz_support::Expect(width == FormListHeadings().size(), "a CSV row of another width");
  }
  return 0;
}
