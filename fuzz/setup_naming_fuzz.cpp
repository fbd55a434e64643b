// The configuration record as setvorn leaves it (the first 168 bytes), then
// registrations under the last names that follow, one a line. The record
// reads into directories that end in a separator and fields within their
// capacity, or is refused for a control byte in a directory or a length
// byte beyond its field (no record setvorn writes); each form gets an 8.3 name of surname characters inside the
// form directory, one file per registration and nothing else left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_files.h"
#include "session/caller_info.h"
#include "shared/setup_record.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameLimit = 4;
constexpr char kFormDir[] = "forms";

bool EndsInSeparator(std::string_view directory) {
  return !directory.empty() && IsPathSeparator(directory.back());
}

void ExpectSetupRead() {
  fuzz_support::Expect(EndsInSeparator(Setup.FormDir.View()), "form directory without its separator");
  fuzz_support::Expect(EndsInSeparator(Setup.NetmailDir.View()), "netmail directory without its separator");
  fuzz_support::Expect(Setup.FormDir.View().size() <= 51 && Setup.AnsiDir.View().size() <= 50 &&
                           Setup.AddrZone.View().size() <= 4 && Setup.AddrNet.View().size() <= 4 &&
                           Setup.AddrNode.View().size() <= 4,
                       "a setup field beyond its capacity");
}

// The names in a directory, upper case.
std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    names.insert(name);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::ResetDoor();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string record(input.substr(0, SetupRecord::kSize));
  record.resize(SetupRecord::kSize, '\0');

  fuzz_support::ClearScratch();
  fuzz_support::WriteScratchFile(kSetupFileNameDoor, record);
  if (!fuzz_support::RunsToTheEnd(ReadSetup)) {
    // Refused only for a directory holding a control byte, or a length byte
    // beyond its field, before any form.
    const SetupRecord read = SetupRecord::Decode(reinterpret_cast<const std::uint8_t*>(record.data()));
    bool control = false;
    for (const std::string& text : {read.FormDir.Str(), read.NetmailDir.Str(), read.AnsiDir.Str()}) {
      for (unsigned char c : text) control = control || c < 0x20 || c == 0x7F;
    }
    const auto length = [&record](std::size_t offset) { return static_cast<unsigned char>(record[offset]); };
    const bool beyond = length(SetupRecord::kFormDirOffset) > 50 || length(SetupRecord::kNetmailDirOffset) > 50 ||
                        length(SetupRecord::kAnsiDirOffset) > 50 || length(SetupRecord::kAddrZoneOffset) > 4 ||
                        length(SetupRecord::kAddrNetOffset) > 4 || length(SetupRecord::kAddrNodeOffset) > 4;
    fuzz_support::Expect(control || beyond, "the record was not read");
    return 0;
  }
  ExpectSetupRead();

  // The forms go to a scratch directory written in the style the sysop used.
  const bool dos_style = Setup.FormDir.View().back() == '\\';
  fs::create_directory(fuzz_support::ScratchDir() + kFormDir);
  Setup.FormDir = std::string(kFormDir) + (dos_style ? "\\" : "/");

  static const std::regex form_name("[A-Z0-9_-]{1,8}\\.DON");
  std::set<std::string> taken;
  std::string_view names = input.size() > SetupRecord::kSize ? input.substr(SetupRecord::kSize) : "";
  for (std::size_t count = 0; count < kNameLimit && !names.empty(); ++count) {
    const std::size_t end = std::min(names.find('\n'), names.size());
    CallerInfo.LastName = std::string(names.substr(0, end));
    names = end < names.size() ? names.substr(end + 1) : "";
    DonorForm = DonorFormRecord{};
    DonorForm.Naam = CallerInfo.LastName.View();

    const bool named = fuzz_support::RunsToTheEnd([] {
      WriteDonorForm();
      NameDonorForm();
    });
    fuzz_support::Expect(named, "a form could not be written or named");
    const std::string base = FormBaseName.Str();
    fuzz_support::Expect(!base.empty() && base.size() <= 8, "a base name that is not 8.3");
    std::string file = base + ".DON";
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::toupper(c); });
    fuzz_support::Expect(std::regex_match(file, form_name), "a form name outside A-Z, 0-9, - and _");
    fuzz_support::Expect(taken.insert(file).second, "a form name given twice");
    fuzz_support::Expect(Entries(fuzz_support::ScratchDir() + kFormDir) == taken,
                         "the form directory holds other files than the forms");
    fuzz_support::Expect(Entries(fuzz_support::ScratchDir()) == std::set<std::string>{"FORMS", "SETVORN.CFG"},
                         "a file outside the form directory");
  }
  return 0;
}
