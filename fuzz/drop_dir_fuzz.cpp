// vorn-run's whole converter on a directory of drop files, as a BBS leaves
// them: up to four files of any kind and name case, each fresh or hours
// old. The converter either refuses the directory with the door's exit code
// for the case, or makes a DORINFO1.DEF of exactly twelve lines, every text
// free of control bytes, that the door's own reader takes; it uses only
// files written for this call and names each one it passes over.
// Input, for each file: a name byte (which drop file, in which case), an age
// byte (0: fresh; otherwise minutes before the newest), the length in two
// bytes (little-endian), then the bytes.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/dropconv/call_files.h"
#include "tools/dropconv/drop_convert.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNames[] = {"DOOR32.SYS", "door32.sys", "DOOR.SYS", "Door.Sys", "DORINFO1.DEF",
                                  "dorinfo1.def", "DORINFO2.DEF", "EXITINFO.BBS", "exitinfo.bbs"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr std::size_t kMaxFiles = 4;
constexpr char kDropDir[] = "drop";

void CheckDorinfo(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (text[at] == '\r') {
      fuzz_support::Expect(at + 1 < text.size() && text[at + 1] == '\n', "a CR without its LF in DORINFO1.DEF");
      ++lines;
      ++at;
    } else {
      fuzz_support::Expect(byte >= 0x20, "a control byte inside a line of DORINFO1.DEF");
    }
  }
  fuzz_support::Expect(lines == 12, "DORINFO1.DEF without twelve lines");
}

struct Written {
  std::string name;
  int age_min = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::ResetDoor();
  fuzz_support::ClearScratch();
  const fs::path drop = fs::path(fuzz_support::ScratchDir()) / kDropDir;
  fs::create_directory(drop);

  const auto now = fs::file_time_type::clock::now();
  std::vector<Written> written;
  std::size_t at = 0;
  while (written.size() < kMaxFiles && at + 4 <= size) {
    const std::string name = kNames[data[at] % kNameCount];
    const int age_min = data[at + 1];
    const std::size_t length = std::min<std::size_t>(data[at + 2] | (data[at + 3] << 8), size - at - 4);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + at + 4, length);
    at += 4 + length;
    // One file of each name: a file system that ignores case would hold one.
    if (std::any_of(written.begin(), written.end(), [&](const Written& w) {
          return dropconv::KindOfName(w.name, 0) == dropconv::KindOfName(name, 0) && w.name.size() == name.size() &&
                 std::equal(w.name.begin(), w.name.end(), name.begin(),
                            [](char a, char b) { return std::toupper(a) == std::toupper(b); });
        })) {
      continue;
    }
    fuzz_support::WriteScratchFile(std::string(kDropDir) + "/" + name, bytes);
    fs::last_write_time(drop / name, now - std::chrono::minutes(age_min));
    written.push_back({name, age_min});
  }

  auto sources = dropconv::ReadDropDir(drop, std::nullopt);
  if (const auto* problem = std::get_if<dropconv::Problem>(&sources)) {
    fuzz_support::Expect(problem->exit_code == dropconv::kExitNoUserFile ||
                             problem->exit_code == dropconv::kExitNoExitInfo,
                         "a refusal without the door's exit code");
    return 0;
  }
  // Judged by the clock they were written by; any age taken, so that the
  // files' times decide which are used rather than ending every run.
  dropconv::ConvertOptions options;
  options.now_s = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::file_clock::to_sys(now).time_since_epoch()).count();
  options.any_age = true;
  auto converted = dropconv::Convert(std::get<std::vector<dropconv::Source>>(sources), options);
  if (const auto* problem = std::get_if<dropconv::Problem>(&converted)) {
    fuzz_support::ExpectDropFileRefusal(problem->exit_code, problem->what);
    return 0;
  }
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  CheckDorinfo(conversion.dorinfo);

  // Only files of this call: each used one written within the spread of
  // the newest user file used, and every other file read is named.
  int newest_age = 1 << 30;
  for (const Written& w : written) {
    const auto kind = dropconv::KindOfName(w.name, 0);
    if (kind && dropconv::IsUserFile(*kind) &&
        std::find(conversion.used.begin(), conversion.used.end(), w.name) != conversion.used.end()) {
      newest_age = std::min(newest_age, w.age_min);
    }
  }
  for (const Written& w : written) {
    const bool used = std::find(conversion.used.begin(), conversion.used.end(), w.name) != conversion.used.end();
    const bool apart = std::abs(w.age_min - newest_age) * 60 > dropconv::kCallFilesSpread_s;
    fuzz_support::Expect(!(used && apart), "a file left from another call was used");
    if (!used && std::any_of(std::get<std::vector<dropconv::Source>>(sources).begin(),
                             std::get<std::vector<dropconv::Source>>(sources).end(),
                             [&](const dropconv::Source& s) { return s.name == w.name; })) {
      fuzz_support::Expect(std::any_of(conversion.set_aside.begin(), conversion.set_aside.end(),
                                       [&](const std::string& note) { return note.rfind(w.name + " ", 0) == 0; }),
                           "a file set aside without a note");
    }
  }

  fuzz_support::ExpectDoorReadsDropFiles(
      conversion.dorinfo, std::string(conversion.exitinfo.bytes.begin(), conversion.exitinfo.bytes.end()));
  return 0;
}
