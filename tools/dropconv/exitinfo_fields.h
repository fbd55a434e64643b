// The EXITINFO.BBS fields by name, as mkdropfiles takes them on its command
// line and the drop-file converter fills them: one place that knows where
// each named field lives in the record and how wide it is.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "session/exitinfo_record.h"

namespace exitinfo_fields {

struct TextField {
  std::size_t offset = 0;
  std::size_t capacity = 0;
};

enum class Width { kByte, kWord, kLong };
struct NumberField {
  std::size_t offset = 0;
  Width width = Width::kByte;
};

// By name, in alphabetical order (the order the usage text lists them).
const std::map<std::string, TextField, std::less<>>& TextFields();
const std::map<std::string, NumberField, std::less<>>& NumberFields();
// "flags-a" .. "flags-d": eight of X and -, flag 1 first.
constexpr std::string_view kFlagSets = "abcd";

// A number as the command line gives it: decimal, or hex after 0x; nullopt
// when the text is not wholly a number.
std::optional<long> ParseNumber(std::string_view text);
// Eight characters of X (set) and - (clear), flag 1 first; nullopt otherwise.
std::optional<std::uint8_t> ParseFlagByte(std::string_view text);

// Sets a named field from its text. Returns an empty text when done, or what
// is wrong (an unknown name, a value that is not a number or flag set).
// Text fields keep as many characters as they hold; numbers their low bits.
std::string SetField(ExitInfoRecord& record, std::string_view name, std::string_view value);

}  // namespace exitinfo_fields

// Writes bytes to a file whole, through a temporary file beside it
// ("NAME.newPID", see WholeFileTemporaryPid) that is then renamed over it,
// so no reader ever sees half a record. The file gets `exact_mode` whatever
// the umask, or else 0644 narrowed by the umask. Returns an empty text when
// done, or the reason it could not.
std::string WriteFileWhole(const std::string& path, std::string_view bytes,
                           std::optional<unsigned> exact_mode = std::nullopt);
// The writer's process id when `entry` is the name of a temporary file
// WriteFileWhole makes for `name` (compared in any case), else nullopt.
std::optional<long> WholeFileTemporaryPid(std::string_view entry, std::string_view name);
