#include "tools/dropconv/exitinfo_fields.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace exitinfo_fields {

const std::map<std::string, TextField, std::less<>>& TextFields() {
  static const std::map<std::string, TextField, std::less<>> fields = {
      {"name", {exitinfo::kName, exitinfo::kNameCapacity}},
      {"location", {exitinfo::kLocation, exitinfo::kLocationCapacity}},
      {"organisation", {exitinfo::kOrganisation, exitinfo::kAddressCapacity}},
      {"address1", {exitinfo::kAddress1, exitinfo::kAddressCapacity}},
      {"address2", {exitinfo::kAddress2, exitinfo::kAddressCapacity}},
      {"address3", {exitinfo::kAddress3, exitinfo::kAddressCapacity}},
      {"handle", {exitinfo::kHandle, exitinfo::kHandleCapacity}},
      {"data-phone", {exitinfo::kDataPhone, exitinfo::kPhoneCapacity}},
      {"voice-phone", {exitinfo::kVoicePhone, exitinfo::kPhoneCapacity}},
      {"last-time", {exitinfo::kLastTime, exitinfo::kLastTimeCapacity}},
      {"last-date", {exitinfo::kLastDate, exitinfo::kDateCapacity}},
      {"first-date", {exitinfo::kFirstDate, exitinfo::kDateCapacity}},
      {"birth-date", {exitinfo::kBirthDate, exitinfo::kDateCapacity}},
      {"sub-date", {exitinfo::kSubDate, exitinfo::kDateCapacity}},
  };
  return fields;
}

const std::map<std::string, NumberField, std::less<>>& NumberFields() {
  static const std::map<std::string, NumberField, std::less<>> fields = {
      {"baud-rate", {exitinfo::kBaudRate, Width::kWord}},
      {"total-calls", {exitinfo::kTotalCalls, Width::kLong}},
      {"attribute", {exitinfo::kAttribute, Width::kByte}},
      {"attribute2", {exitinfo::kAttribute2, Width::kByte}},
      {"credit", {exitinfo::kCredit, Width::kLong}},
      {"msgs-posted", {exitinfo::kMsgsPosted, Width::kWord}},
      {"security", {exitinfo::kSecurity, Width::kWord}},
      {"last-read", {exitinfo::kLastRead, Width::kLong}},
      {"no-calls", {exitinfo::kNoCalls, Width::kLong}},
      {"uploads", {exitinfo::kUploads, Width::kLong}},
      {"downloads", {exitinfo::kDownloads, Width::kLong}},
      {"uploads-k", {exitinfo::kUploadsK, Width::kLong}},
      {"downloads-k", {exitinfo::kDownloadsK, Width::kLong}},
      {"elapsed", {exitinfo::kElapsed, Width::kWord}},
      {"screen-length", {exitinfo::kScreenLength, Width::kWord}},
      {"date-format", {exitinfo::kDateFormat, Width::kByte}},
      {"number-pages", {exitinfo::kNumberPages, Width::kWord}},
  };
  return fields;
}

std::optional<long> ParseNumber(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(copy.c_str(), &end, 0);
  if (copy.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> ParseFlagByte(std::string_view text) {
  if (text.size() != 8 || text.find_first_not_of("Xx-") != std::string_view::npos) return std::nullopt;
  std::uint8_t value = 0;
  for (std::size_t bit = 0; bit < 8; ++bit) {
    if (text[bit] != '-') value |= static_cast<std::uint8_t>(1u << bit);
  }
  return value;
}

std::string SetField(ExitInfoRecord& record, std::string_view name, std::string_view value) {
  if (auto text = TextFields().find(name); text != TextFields().end()) {
    record.SetText(text->second.offset, text->second.capacity, std::string(value));
    return {};
  }
  if (auto number = NumberFields().find(name); number != NumberFields().end()) {
    std::optional<long> n = ParseNumber(value);
    if (!n) return "--" + std::string(name) + " wants a number, not \"" + std::string(value) + "\"";
    switch (number->second.width) {
      case Width::kByte: record.bytes[number->second.offset] = static_cast<std::uint8_t>(*n); break;
      case Width::kWord: record.SetWord(number->second.offset, static_cast<std::uint16_t>(*n)); break;
      case Width::kLong: record.SetLong(number->second.offset, static_cast<std::int32_t>(*n)); break;
    }
    return {};
  }
  if (name.size() == 7 && name.substr(0, 6) == "flags-" && kFlagSets.find(name[6]) != std::string_view::npos) {
    std::optional<std::uint8_t> flags = ParseFlagByte(value);
    if (!flags) return "--" + std::string(name) + " wants eight characters of X and -";
    record.bytes[exitinfo::kFlags + kFlagSets.find(name[6])] = *flags;
    return {};
  }
  return "unknown exitinfo field --" + std::string(name);
}

}  // namespace exitinfo_fields

namespace {
constexpr std::string_view kTemporaryTag = ".new";
}  // namespace

std::optional<long> WholeFileTemporaryPid(std::string_view entry, std::string_view name) {
  const std::size_t digits_at = name.size() + kTemporaryTag.size();
  if (entry.size() <= digits_at || entry.size() > digits_at + 10) return std::nullopt;
  const std::string lead = std::string(name) + std::string(kTemporaryTag);
  if (strncasecmp(std::string(entry.substr(0, digits_at)).c_str(), lead.c_str(), digits_at) != 0) return std::nullopt;
  const std::string_view digits = entry.substr(digits_at);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::stol(std::string(digits));
}

std::string WriteFileWhole(const std::string& path, std::string_view bytes, std::optional<unsigned> exact_mode) {
  const std::string temporary = path + std::string(kTemporaryTag) + std::to_string(getpid());
  // A new file of our own: never one that is there already, nor a link's target.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(temporary.c_str(), kFlags, 0644);
  if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0) fd = open(temporary.c_str(), kFlags, 0644);
  if (fd < 0) return std::strerror(errno);
  if (exact_mode && fchmod(fd, static_cast<mode_t>(*exact_mode)) != 0) {
    std::string reason = std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return reason;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string reason = std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return reason;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    unlink(temporary.c_str());
    return reason;
  }
  return {};
}
