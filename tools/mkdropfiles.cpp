// Makes the binary files a door session needs from readable field values:
// the caller's EXITINFO.BBS record and the door's configuration record.
//
//   mkdropfiles exitinfo FILE [--field value]...
//   mkdropfiles setup FILE [--field value]...
//
// Unnamed fields are zero; text fields keep as many characters as they hold.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "runtime/exitinfo_record.h"
#include "shared/setup_record.h"

namespace {

struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

const std::map<std::string, TextField> kExitInfoTexts = {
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

enum class Width { kByte, kWord, kLong };
struct NumberField {
  std::size_t offset;
  Width width;
};

const std::map<std::string, NumberField> kExitInfoNumbers = {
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

const char* const kFlagSets = "abcd";

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "mkdropfiles: " << problem << "\n"
            << "usage: mkdropfiles exitinfo FILE [--FIELD VALUE]...\n"
            << "       mkdropfiles setup FILE [--FIELD VALUE]...\n"
            << "exitinfo text fields:";
  for (const auto& [name, field] : kExitInfoTexts) std::cerr << " " << name;
  std::cerr << "\nexitinfo number fields:";
  for (const auto& [name, field] : kExitInfoNumbers) std::cerr << " " << name;
  std::cerr << "\nexitinfo flag sets: flags-a flags-b flags-c flags-d (eight of X and -, flag 1 first)\n"
            << "setup fields: form-dir netmail-dir ansi-dir zone net node\n";
  std::exit(2);
}

long Number(const std::string& name, const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0') Usage("--" + name + " wants a number, not \"" + text + "\"");
  return value;
}

std::uint8_t FlagByte(const std::string& name, const std::string& text) {
  if (text.size() != 8 || text.find_first_not_of("Xx-") != std::string::npos) {
    Usage("--" + name + " wants eight characters of X and -");
  }
  std::uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (text[static_cast<std::size_t>(bit)] != '-') value |= static_cast<std::uint8_t>(1u << bit);
  }
  return value;
}

void WriteBytes(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    std::cerr << "mkdropfiles: cannot write " << path << "\n";
    std::exit(1);
  }
}

void MakeExitInfo(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
  ExitInfoRecord record;
  for (const auto& [name, value] : fields) {
    if (auto text = kExitInfoTexts.find(name); text != kExitInfoTexts.end()) {
      record.SetText(text->second.offset, text->second.capacity, value);
    } else if (auto number = kExitInfoNumbers.find(name); number != kExitInfoNumbers.end()) {
      long n = Number(name, value);
      switch (number->second.width) {
        case Width::kByte: record.bytes[number->second.offset] = static_cast<std::uint8_t>(n); break;
        case Width::kWord: record.SetWord(number->second.offset, static_cast<std::uint16_t>(n)); break;
        case Width::kLong: record.SetLong(number->second.offset, static_cast<std::int32_t>(n)); break;
      }
    } else if (name.size() == 7 && name.rfind("flags-", 0) == 0 &&
               std::string(kFlagSets).find(name[6]) != std::string::npos) {
      record.bytes[exitinfo::kFlags + std::string(kFlagSets).find(name[6])] = FlagByte(name, value);
    } else {
      Usage("unknown exitinfo field --" + name);
    }
  }
  WriteBytes(path, record.bytes.data(), record.bytes.size());
}

void MakeSetup(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
  SetupRecord record;
  const std::map<std::string, std::function<void(const std::string&)>> setters = {
      {"form-dir", [&](const std::string& v) { record.FormDir = v; }},
      {"netmail-dir", [&](const std::string& v) { record.NetmailDir = v; }},
      {"ansi-dir", [&](const std::string& v) { record.AnsiDir = v; }},
      {"zone", [&](const std::string& v) { record.AddrZone = v; }},
      {"net", [&](const std::string& v) { record.AddrNet = v; }},
      {"node", [&](const std::string& v) { record.AddrNode = v; }},
  };
  for (const auto& [name, value] : fields) {
    auto setter = setters.find(name);
    if (setter == setters.end()) Usage("unknown setup field --" + name);
    setter->second(value);
  }
  auto bytes = record.Encode();
  WriteBytes(path, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Usage("which file, and where?");
  std::string kind = argv[1];
  std::string path = argv[2];
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 3; i < argc; i += 2) {
    std::string flag = argv[i];
    if (flag.rfind("--", 0) != 0 || i + 1 >= argc) Usage("fields come as --FIELD VALUE");
    fields.emplace_back(flag.substr(2), argv[i + 1]);
  }
  if (kind == "exitinfo") {
    MakeExitInfo(path, fields);
  } else if (kind == "setup") {
    MakeSetup(path, fields);
  } else {
    Usage("unknown kind \"" + kind + "\"");
  }
  return 0;
}
