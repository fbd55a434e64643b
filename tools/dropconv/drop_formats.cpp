// The drop-file formats vorn-run reads, in the one order of preference
// every rule of a call's files follows. BBSDEV.DRP comes first: it states
// the line, its character set and the logoff time exactly, where DOOR32.SYS
// leaves a stdio door to guess (comm type 0 or a handle of -1). CHAIN.TXT,
// which names the BBS and its sysop, comes after the older user files.
#include <chrono>

#include "platform/dos/text_helpers.h"
#include "tools/dropconv/drop_format.h"

namespace dropconv {

const std::vector<DropFormat>& DropFormats() {
  static const std::vector<DropFormat> formats = {
      kBbsDevFormat, kDoor32Format, kDoorSysFormat, kDorinfoFormat, kChainFormat, kFullExitInfoFormat,
      kShortExitInfoFormat,
  };
  return formats;
}

std::size_t Rank(Kind kind) {
  const std::vector<DropFormat>& formats = DropFormats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].kind == kind) return i;
  }
  return formats.size();
}

const DropFormat& FormatOf(Kind kind) { return DropFormats().at(Rank(kind)); }

std::optional<Kind> KindOfName(const std::string& name, std::size_t size) {
  const std::string upper = AsciiUpperCase(name);
  for (const DropFormat& format : DropFormats()) {
    if (format.names(upper, size)) return format.kind;
  }
  return std::nullopt;
}

std::int64_t SystemNowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Parsed ParseSource(const Source& source, const ReadContext& context) {
  Parsed parsed;
  FormatOf(source.kind).read(source, context, parsed);
  return parsed;
}

Parsed ParseSource(const Source& source) { return ParseSource(source, ReadContext{SystemNowSeconds()}); }

}  // namespace dropconv
