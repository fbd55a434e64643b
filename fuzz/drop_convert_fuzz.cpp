// The drop-file converter on any bytes: one or two drop files of any kind.
// The converter either refuses them with the door's exit code for the case,
// or makes a DORINFO1.DEF of exactly twelve lines that the door's own reader
// takes without ending the program.
// Input: a selector byte (bits 0-2 the first file's kind, bits 3-5 the
// second's, bit 7 set when there is a second), the first file's length in
// two bytes (little-endian), the first file, then the second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/dropconv/drop_convert.h"

namespace {

constexpr const char* kNames[] = {"DOOR32.SYS", "DOOR.SYS",   "DORINFO1.DEF", "dorinfo7.def",
                                   "EXITINFO.BBS", "BBSDEV.DRP", "CHAIN.TXT"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

dropconv::Source SourceOf(std::size_t selector, std::string_view bytes) {
  const std::string name = kNames[selector % kNameCount];
  return dropconv::Source{*dropconv::KindOfName(name, bytes.size()), name, std::string(bytes), std::nullopt};
}

void CheckDorinfo(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      fuzz_support::Expect(at + 1 < text.size() && text[at + 1] == '\n', "a CR without its LF in DORINFO1.DEF");
      ++lines;
      ++at;
    } else {
      fuzz_support::Expect(text[at] != '\n', "a LF without its CR in DORINFO1.DEF");
    }
  }
  fuzz_support::Expect(lines == 12, "DORINFO1.DEF without twelve lines");
  fuzz_support::Expect(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", "DORINFO1.DEF's last line open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t selector = data[0];
  const std::size_t first_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  std::vector<dropconv::Source> sources = {SourceOf(selector & 7, input.substr(3, first_size))};
  if (selector & 0x80) {
    dropconv::Source second = SourceOf((selector >> 3) & 7, input.substr(3 + first_size));
    if (second.name != sources.front().name) sources.push_back(second);
  }

  auto converted = dropconv::Convert(sources, dropconv::ConvertOptions{});
  if (const auto* problem = std::get_if<dropconv::Problem>(&converted)) {
    fuzz_support::ExpectDropFileRefusal(problem->exit_code, problem->what);
    return 0;
  }
  const auto& conversion = std::get<dropconv::Conversion>(converted);
  CheckDorinfo(conversion.dorinfo);
  fuzz_support::Expect(conversion.node >= 0, "a negative node");

  fuzz_support::ResetDoor();
  fuzz_support::ExpectDoorReadsDropFiles(
      conversion.dorinfo, std::string(conversion.exitinfo.bytes.begin(), conversion.exitinfo.bytes.end()));
  return 0;
}
