#include "tools/dropconv/drop_lines.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos/cp437.h"
#include "platform/dos/text_helpers.h"

namespace dropconv {

namespace {

constexpr char kDosEndOfFile = 0x1A;

std::string HexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

}  // namespace

std::optional<long> Decimal(std::string_view text) {
  constexpr std::size_t kMaxDigits = 9;
  const std::string trimmed = Trim(text);
  const DecimalPrefix number = ReadDecimal(trimmed);
  if (!number.any_digit || number.end != trimmed.size()) return std::nullopt;
  const bool signed_text = trimmed[0] == '+' || trimmed[0] == '-';
  if (number.end - (signed_text ? 1 : 0) > kMaxDigits) return std::nullopt;
  const auto value = static_cast<long>(number.magnitude);
  return number.negative ? -value : value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiUpperCase(text.substr(0, prefix.size())) == AsciiUpperCase(prefix);
}

bool IsPlaceholderPhone(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.find_first_not_of('0') == std::string::npos || digits == "1234567890";
}

bool IsPlaceholderTown(std::string_view text) { return AsciiUpperCase(Trim(text)) == "ANYWHERE"; }

TextLines SplitLines(const Source& source) {
  TextLines result;
  if (source.bytes.empty()) {
    result.problem = Problem{source.name, 0, "the file is empty"};
    return result;
  }
  std::string line;
  bool pending = false;
  for (std::size_t i = 0; i < source.bytes.size(); ++i) {
    const char c = source.bytes[i];
    if (c == kDosEndOfFile) break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.lines.push_back(line);
      line.clear();
      pending = false;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    const bool cr_before_lf = c == '\r' && i + 1 < source.bytes.size() && source.bytes[i + 1] == '\n';
    if ((byte < 0x20 && c != '\t' && !cr_before_lf) || byte == 0x7F) {
      result.problem = Problem{source.name, static_cast<int>(result.lines.size()) + 1,
                               "holds the byte " + HexByte(byte) + ", which is not text"};
      return result;
    }
    line += c;
    pending = true;
  }
  if (pending) result.lines.push_back(line);
  if (std::all_of(result.lines.begin(), result.lines.end(), [](const std::string& l) { return Trim(l).empty(); })) {
    result.problem = Problem{source.name, 0, "the file is empty"};
  }
  return result;
}

void SetName(Fields& fields, const std::string& name) {
  if (!name.empty()) fields["name"] = name;
}

std::optional<long> PortNumber(const std::string& text) {
  std::string port = AsciiUpperCase(text);
  if (port.rfind("COM", 0) != 0) return std::nullopt;
  port = port.substr(3);
  if (!port.empty() && port.back() == ':') port.pop_back();
  std::optional<long> number = Decimal(port);
  if (!number || *number < 0 || Trim(port) != port) return std::nullopt;
  return number;
}

std::string Utf8TextToCp437(std::string_view text) {
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const Utf8Step step = DecodeUtf8(rest);
    if (step.kind != Utf8Step::Kind::kCharacter) return std::string(text);
    const std::optional<std::uint8_t> byte = UnicodeToCp437(step.code_point);
    out += byte ? static_cast<char>(*byte) : '?';
    rest.remove_prefix(step.length);
  }
  return out;
}

void ReadTextFormat(const Source& source, Parsed& parsed, void (*parse)(LineReader&, Fields&)) {
  TextLines text = SplitLines(source);
  if (text.problem) {
    parsed.problem = text.problem;
    return;
  }
  LineReader in(source, text, parsed);
  parse(in, parsed.fields);
}

}  // namespace dropconv
