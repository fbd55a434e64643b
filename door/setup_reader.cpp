#include "door/setup_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/local_text.h"
#include "door/trapexit.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"
#include "runtime/start_up.h"

DoorSetup Setup;
EmptySetupDirs SetupLeftEmpty;

namespace {

// A directory text the sysop could not have typed: a control byte (a NUL
// would cut the path short, and the door would write outside it). The
// position of the first, or npos.
std::size_t FirstControlByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return i;
  }
  return std::string_view::npos;
}

// The text with each control byte shown as \xNN, for the log.
std::string ShownText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

// Ends the door before the caller is asked anything when a directory of
// the configuration holds a control byte.
void RefuseControlBytes(const std::string& path, const SetupRecord& record) {
  const std::pair<const char*, std::string> directories[] = {
      {"form directory", record.FormDir.Str()},
      {"netmail directory", record.NetmailDir.Str()},
      {"screen directory", record.AnsiDir.Str()},
  };
  for (const auto& [what, text] : directories) {
    const std::size_t at = FirstControlByte(text);
    if (at == std::string_view::npos) continue;
    LogRunTimeNotice(path + ": the " + what + " \"" + ShownText(text) + "\" holds the control byte " +
                     ShownText(text.substr(at, 1)) + ", which no directory name holds; run setvorn again");
    Halt(kExitDirectoryError);
  }
}

constexpr std::size_t kShownBytes = 24;

// The first bytes of a file, every byte that is not printable ASCII as
// \xNN: safe on any terminal and in the log.
std::string EscapedStart(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x20 || byte >= 0x7F || byte == '\\' || byte == '"') {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  if (bytes.size() > kShownBytes) shown += "...";
  return shown;
}

// Each text field of the record with the capacity its length byte may not pass.
struct TextField {
  const char* name;
  std::size_t offset;
  std::size_t capacity;
};
constexpr TextField kTextFields[] = {
    {"form directory", SetupRecord::kFormDirOffset, 50},
    {"netmail directory", SetupRecord::kNetmailDirOffset, 50},
    {"screen directory", SetupRecord::kAnsiDirOffset, 50},
    {"zone", SetupRecord::kAddrZoneOffset, 4},
    {"net", SetupRecord::kAddrNetOffset, 4},
    {"node", SetupRecord::kAddrNodeOffset, 4},
};

}  // namespace

std::string SetupFileProblem(const std::string& path, const SetupFileState& state) {
  const std::string shown = DosToAbsoluteHostPath(path);
  const std::string expected = std::to_string(SetupRecord::kSize) + " bytes";
  if (state.open_code != 0) {
    return "Cannot open " + shown + " for reading and writing: " + DosErrorText(state.open_code) +
           (state.open_code == kDosFileNotFound ? "; run setvorn in the door directory" : "");
  }
  const std::string size = std::to_string(state.size) + (state.size == 1 ? " byte" : " bytes");
  if (state.read_code != 0 && state.size >= SetupRecord::kSize) {
    return "cannot read the configuration " + shown + ": " + DosErrorText(state.read_code);
  }
  if (state.size < SetupRecord::kSize) {
    return "the configuration " + shown + " is " + size + ", shorter than the " + expected +
           " setvorn writes (it begins \"" + EscapedStart(state.start) + "\"); run setvorn again in the door directory";
  }
  for (const TextField& field : kTextFields) {
    const std::size_t length = state.start[field.offset];
    if (length <= field.capacity) continue;
    return "the configuration " + shown + " is not one setvorn wrote: the " + field.name + " at byte " +
           std::to_string(field.offset) + " claims " + std::to_string(length) + " characters, more than its " +
           std::to_string(field.capacity) + " (it begins \"" + EscapedStart(state.start) +
           "\"); run setvorn again in the door directory";
  }
  if (state.size > SetupRecord::kSize) {
    return "the configuration " + shown + " is " + size + ", longer than the " + expected +
           " setvorn writes; only its first " + expected + " are read (run setvorn again to make it whole)";
  }
  return "";
}

bool SetupFileRefused(const SetupFileState& state) {
  if (state.open_code != 0 || state.read_code != 0 || state.size < SetupRecord::kSize) return true;
  for (const TextField& field : kTextFields) {
    if (state.start[field.offset] > field.capacity) return true;
  }
  return false;
}

void DirWithBackslash(std::string& directory) {
  // Either separator ends a directory on this host.
  if (directory.empty() || !IsPathSeparator(directory.back())) directory += '\\';
}

SetupFileState InspectSetupFile(const std::string& path) {
  SetupFileState state;
  DosFile file;
  state.open_code = file.Open(path, DosFile::Mode::kReadWrite);
  if (state.open_code != 0) return state;
  // The whole file is counted, so its size can be told; no configuration
  // is long, and one that is ends the count at a megabyte.
  constexpr std::uintmax_t kCountLimit = 1 << 20;
  std::array<std::uint8_t, 4096> chunk{};
  while (state.size < kCountLimit) {
    std::size_t got = 0;
    state.read_code = file.Read(chunk.data(), chunk.size(), got);
    if (state.read_code != 0 || got == 0) break;
    const std::size_t keep = std::min(got, SetupRecord::kSize - state.start.size());
    state.start.insert(state.start.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep));
    state.size += got;
  }
  if (state.read_code == 0 && state.size < SetupRecord::kSize) state.read_code = kDosReadPastEof;
  if (state.read_code == 0) state.record = SetupRecord::Decode(state.start.data());
  return state;
}

void ReadSetup() {
  const std::string program_dir = DoorDir();
  const std::string path = program_dir + kSetupFileNameDoor;
  if (program_dir.empty() || !CanOpenFile(path)) {
    // Logged too, so a sysop without the local screen finds the reason: a
    // configuration that is missing, or there but refused to the door's user.
    if (!program_dir.empty()) {
      SetupFileState state = InspectSetupFile(path);
      if (state.open_code == 0) state.open_code = kDosAccessDenied;
      LogRunTimeNotice(SetupFileProblem(path, state));
    }
    // The directory as the host names it; case matters here.
    LocalScreenLine("SETVORN.CFG niet gevonden in [" + program_dir + "] !!");
    NoteCallOutcome("no configuration (see ERROR01.LOG)");
    Halt(kExitNormal);
  }

  // A file of the wrong size or of other bytes is named, with its size and
  // what a configuration is; one that is too short stays the read error it
  // is, one that is no configuration at all is refused before any question.
  const SetupFileState state = InspectSetupFile(path);
  if (std::string problem = SetupFileProblem(path, state); !problem.empty()) {
    LogRunTimeNotice(problem);
    if (state.read_code == 0 && SetupFileRefused(state)) Halt(kExitDirectoryError);
  }
  std::array<std::uint8_t, SetupRecord::kSize> bytes{};
  RecordFile file(SetupRecord::kSize);
  IoCheck(file.Reset(path));
  IoCheck(file.ReadRecord(bytes.data()));
  IoCheck(file.Close());

  SetupRecord record = SetupRecord::Decode(bytes.data());
  RefuseControlBytes(path, record);
  SetupLeftEmpty.form = Trim(record.FormDir.View()).empty();
  SetupLeftEmpty.netmail = Trim(record.NetmailDir.View()).empty();
  SetupLeftEmpty.screens = Trim(record.AnsiDir.View()).empty();
  std::string form_dir = record.FormDir.Str();
  std::string netmail_dir = record.NetmailDir.Str();
  DirWithBackslash(form_dir);
  DirWithBackslash(netmail_dir);
  Setup.FormDir = form_dir;
  Setup.NetmailDir = netmail_dir;
  Setup.AnsiDir = record.AnsiDir;
  Setup.AddrZone = record.AddrZone;
  Setup.AddrNet = record.AddrNet;
  Setup.AddrNode = record.AddrNode;
}
