#include "tools/formreader/form_list.h"

#include <cstdio>
#include <iterator>
#include <sstream>

#include "platform/dos/cp437.h"

namespace {

using form_layout::Field;

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kCsvLineEnd = "\r\n";

// The fields shown, after the date and before the form's file name: every
// field of the form, in the form's order.
constexpr Field kShownFields[] = {
    form_layout::kNaam,       form_layout::kAdres,         form_layout::kPostcode, form_layout::kWoonplaats,
    form_layout::kTelefoonVoice, form_layout::kCash,       form_layout::kViaGiro,  form_layout::kGironummer,
    form_layout::kGirotel,    form_layout::kViaBank,       form_layout::kBanknummer, form_layout::kTelebankieren,
    form_layout::kBedrag,
};
static_assert(std::size(kShownFields) == form_layout::kFieldCount, "every field of the form is listed");

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Characters on the screen: UTF-8 continuation bytes take no room.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

// A sign, digits and at most one decimal mark: read as a number, never run.
bool IsPlainNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  bool digits = false;
  bool mark = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      digits = true;
    } else if ((text[at] == '.' || text[at] == ',') && !mark) {
      mark = true;
    } else {
      return false;
    }
  }
  return digits;
}

// Spreadsheets evaluate a cell that starts with "=", "+", "-" or "@" (and
// some with a tab or CR first); a caller's answer must stay text.
bool LooksLikeFormula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r': return true;
    case '+':
    case '-': return !IsPlainNumber(text);
    default: return false;
  }
}

void AppendRow(std::string& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += kColumnGap;
    line += cells[i];
    if (i + 1 < cells.size()) line.append(widths[i] - DisplayWidth(cells[i]), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line;
  out += '\n';
}

}  // namespace

const std::vector<std::string>& FormListHeadings() {
  static const std::vector<std::string> headings = {
      "Date",    "Name",        "Address",     "Postcode", "Town",   "Telephone",
      "Cash",    "Giro",        "Giro number", "Girotel",  "Bank",   "Bank number",
      "Telebanking", "Amount",  "Form",
  };
  return headings;
}

std::string Cp437TextToUtf8(std::string_view text, bool glyphs) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsControl(byte) && !glyphs) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += escape;
  }
}

}  // namespace

// Read with the decoder of the caller's line: what is cut off, malformed or
// no character is shown byte by byte.
std::string PrintableName(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    const Utf8Step step = DecodeUtf8(name);
    const std::size_t length = step.kind == Utf8Step::Kind::kIncomplete ? name.size() : step.length;
    const bool shown = step.kind == Utf8Step::Kind::kCharacter && !IsControl(step.code_point) &&
                       !(step.code_point >= 0x80 && step.code_point <= 0x9F);
    if (shown) {
      out += name.substr(0, length);
    } else {
      AppendEscaped(out, name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return out;
}

std::vector<std::string> FormListCells(const Registration& registration) {
  std::vector<std::string> cells;
  cells.push_back(FormStampText(registration.stamp));
  for (Field field : kShownFields) cells.push_back(Cp437TextToUtf8(registration.fields[field], false));
  cells.push_back(registration.file_name);
  return cells;
}

std::string CsvField(std::string_view text) {
  std::string value = LooksLikeFormula(text) ? "'" + std::string(text) : std::string(text);
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

namespace {

// One registration's cells as a terminal shows them: control characters as
// the PC's symbols, the file name printable.
std::vector<std::string> ShownCells(const Registration& registration) {
  std::vector<std::string> cells = FormListCells(registration);
  for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
    cells[i] = Cp437TextToUtf8(registration.fields[kShownFields[i - 1]], true);
  }
  cells.back() = PrintableName(cells.back());
  return cells;
}

}  // namespace

void WriteFormListCsv(std::ostream& out, const std::vector<Registration>& registrations, ControlCharacters controls) {
  std::string row;
  auto write_row = [&out, &row](const std::vector<std::string>& cells) {
    row.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) row += ',';
      row += CsvField(cells[i]);
    }
    row += kCsvLineEnd;
    out << row;
  };
  write_row(FormListHeadings());
  for (const Registration& registration : registrations) {
    write_row(controls == ControlCharacters::kShown ? ShownCells(registration) : FormListCells(registration));
  }
}

void WriteFormListTable(std::ostream& out, const std::vector<Registration>& registrations) {
  const std::vector<std::string>& headings = FormListHeadings();
  std::vector<std::size_t> widths;
  for (const std::string& heading : headings) widths.push_back(DisplayWidth(heading));
  for (const Registration& registration : registrations) {
    const std::vector<std::string> cells = ShownCells(registration);
    for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
  }
  std::vector<std::string> rule;
  for (std::size_t width : widths) rule.emplace_back(width, '-');
  std::string line;
  auto write_row = [&](const std::vector<std::string>& cells) {
    line.clear();
    AppendRow(line, cells, widths);
    out << line;
  };
  write_row(headings);
  write_row(rule);
  for (const Registration& registration : registrations) write_row(ShownCells(registration));
}

std::string FormListCsv(const std::vector<Registration>& registrations, ControlCharacters controls) {
  std::ostringstream out;
  WriteFormListCsv(out, registrations, controls);
  return std::move(out).str();
}

std::string FormListTable(const std::vector<Registration>& registrations) {
  std::ostringstream out;
  WriteFormListTable(out, registrations);
  return std::move(out).str();
}
