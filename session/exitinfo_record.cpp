#include "session/exitinfo_record.h"

#include <algorithm>

#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/dos/le.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"

std::string ExitInfoRecord::Text(std::size_t offset, std::size_t capacity) const {
  std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

std::string ExitInfoRecord::PlainTextAt(std::size_t offset, std::size_t capacity) const {
  return PlainText(Text(offset, capacity));
}

void ExitInfoRecord::SetText(std::size_t offset, std::size_t capacity, const std::string& text) {
  std::size_t length = std::min(text.size(), capacity);
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::fill_n(bytes.begin() + offset + 1, capacity, std::uint8_t{0});
  std::copy_n(text.begin(), length, bytes.begin() + offset + 1);
}

std::uint16_t ExitInfoRecord::Word(std::size_t offset) const { return GetLe16(bytes.data() + offset); }
std::int32_t ExitInfoRecord::Long(std::size_t offset) const {
  return static_cast<std::int32_t>(GetLe32(bytes.data() + offset));
}
void ExitInfoRecord::SetWord(std::size_t offset, std::uint16_t value) { PutLe16(bytes.data() + offset, value); }
void ExitInfoRecord::SetLong(std::size_t offset, std::int32_t value) {
  PutLe32(bytes.data() + offset, static_cast<std::uint32_t>(value));
}

void ReadExitInfoRecord(std::string_view name, ExitInfoRecord& record) {
  if (!FileExists(name)) Halt(kExitNoExitInfo);
  RecordFile file(ExitInfoRecord::kSize);
  IoCheck(file.Reset(name));
  IoCheck(file.ReadRecord(record.bytes.data()));
  IoCheck(file.Close());
}
