#include "platform/dos/text_helpers.h"

#include <cstdio>

#include "platform/process/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pstr.h"

namespace {

// The last two digits, with a leading zero ("%02d" of value % 100); a field
// code's time and date are built this way for every code of a screen.
std::string TwoDigits(int value) {
  value %= 100;
  if (value < 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
  }
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// "AA<separator>BB<separator>CC" of three two-digit values, in one string.
std::string ThreeTwoDigits(int a, int b, int c, char separator) {
  if (a < 0 || b < 0 || c < 0) return TwoDigits(a) + separator + TwoDigits(b) + separator + TwoDigits(c);
  std::string text(8, separator);
  for (std::size_t at : {0, 3, 6}) {
    const int value = (at == 0 ? a : at == 3 ? b : c) % 100;
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  }
  return text;
}

// Code page 437 upper case: accented small letters without a capital become
// plain capitals.
constexpr unsigned char kUpperTable[][2] = {
    {129, 154}, {130, 144}, {131, 'A'}, {132, 142}, {133, 'A'}, {134, 143}, {135, 128},
    {136, 'E'}, {137, 'E'}, {138, 'E'}, {139, 'I'}, {140, 'I'}, {141, 'I'}, {145, 146},
    {147, 'O'}, {148, 153}, {149, 'O'}, {150, 'U'}, {151, 'U'}, {152, 'Y'}, {160, 'A'},
    {161, 'I'}, {162, 'O'}, {163, 'U'}, {164, 165},
};
constexpr unsigned char kLowerTable[][2] = {
    {128, 135}, {142, 132}, {143, 134}, {144, 130}, {146, 145}, {153, 148}, {154, 129}, {165, 164},
};

}  // namespace

std::string DateText() { return DateTextOf(DosNow()); }
std::string TimeText() { return TimeTextOf(DosNow()); }
std::string DateTextOf(const DosDateTime& now) { return ThreeTwoDigits(now.month, now.day, now.year, '-'); }
std::string TimeTextOf(const DosDateTime& now) { return ThreeTwoDigits(now.hour, now.minute, now.second, ':'); }

std::string LogTimeText() {
  DosDateTime now = DosNow();
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second) + "." +
         TwoDigits(now.hundredths);
}

std::string IntText(std::int32_t value) { return std::to_string(value); }

std::string HexText(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

char UpCaseChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  for (const auto& row : kUpperTable) {
    if (row[0] == u) return static_cast<char>(row[1]);
  }
  return c;
}

char LowCaseChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  for (const auto& row : kLowerTable) {
    if (row[0] == u) return static_cast<char>(row[1]);
  }
  return c;
}

std::string UpperCaseText(std::string_view text) {
  std::string result(text.substr(0, 255));
  for (char& c : result) c = UpCaseChar(c);
  return result;
}

char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpperChar(c);
  return result;
}

std::string ProperCase(std::string_view text) {
  std::string result(text.substr(0, 255));
  for (std::size_t i = 0; i < result.size(); ++i) {
    bool word_start = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    result[i] = word_start ? UpCaseChar(result[i]) : LowCaseChar(result[i]);
  }
  return result;
}

std::string PlainText(std::string_view text) {
  std::string plain(text);
  for (char& c : plain) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return plain;
}

std::string TrimLeft(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string LeftText(std::string_view text, int count) {
  if (count <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string PadLeft(std::string_view text, int width) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), ' ') + std::string(text);
}

std::string PadRight(std::string_view text, int width) {
  if (width <= 0) return {};
  auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(text) + std::string(w - text.size(), ' ');
}

std::string RepeatChar(char c, int count) {
  if (count <= 0) return {};
  return std::string(static_cast<std::size_t>(count > 255 ? 255 : count), c);
}

std::string FirstWords(std::string_view text, int count) {
  std::string result;
  std::string rest(text);
  for (int n = 0; n < count && !rest.empty(); ++n) {
    std::size_t space = rest.find(' ');
    std::size_t p = space == std::string::npos ? rest.size() : space;  // word length
    result += rest.substr(0, p);
    result += ' ';
    rest.erase(0, p + 1);
  }
  if (!result.empty()) result.pop_back();
  return Cut255(result);
}

std::string FlagsText(std::uint8_t flags) {
  std::string text(8, '-');
  for (int bit = 0; bit < 8; ++bit) {
    if (flags & (1u << bit)) text[static_cast<std::size_t>(bit)] = 'X';
  }
  return text;
}

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

DecimalPrefix ReadDecimal(std::string_view text) {
  DecimalPrefix number;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number.any_digit = true;
    if (number.magnitude < DecimalPrefix::kSaturated) {
      number.magnitude = number.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
  }
  number.end = i;
  return number;
}

std::int16_t StrToInt(std::string_view text) {
  const DecimalPrefix number = ReadDecimal(text);
  if (!number.any_digit || number.end != text.size()) return 0;
  const std::uint64_t limit = number.negative ? 32768 : 32767;
  if (number.magnitude > limit) return 0;  // out of range is not a number
  const auto value = static_cast<std::int32_t>(number.magnitude);
  return static_cast<std::int16_t>(number.negative ? -value : value);
}

bool CanOpenFile(std::string_view path) {
  if (path.empty()) return false;
  DosFile file;
  if (file.Open(path, DosFile::Mode::kReadWrite) != 0) return false;
  (void)file.Close();  // the open was the test; nothing was written
  return true;
}

bool FileExists(std::string_view name) { return !DosFindFiles(name.substr(0, 79)).empty(); }
