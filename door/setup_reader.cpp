#include "door/setup_reader.h"

#include <array>

#include "door/local_text.h"
#include "door/trapexit.h"
#include "platform/dos_files.h"
#include "platform/exit_reason.h"
#include "platform/program_end.h"
#include "platform/text_helpers.h"
#include "runtime/start_up.h"

DoorSetup Setup;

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

}  // namespace

void DirWithBackslash(std::string& directory) {
  // Either separator ends a directory on this host.
  if (directory.empty() || !IsPathSeparator(directory.back())) directory += '\\';
}

SetupFileState InspectSetupFile(const std::string& path) {
  SetupFileState state;
  DosFile file;
  state.open_code = file.Open(path, DosFile::Mode::kReadWrite);
  if (state.open_code != 0) return state;
  std::array<std::uint8_t, SetupRecord::kSize> bytes{};
  std::size_t got = 0;
  state.read_code = file.Read(bytes.data(), bytes.size(), got);
  if (state.read_code == 0 && got < bytes.size()) state.read_code = kDosReadPastEof;
  if (state.read_code == 0) state.record = SetupRecord::Decode(bytes.data());
  return state;
}

void ReadSetup() {
  const std::string program_dir = DoorDir();
  const std::string path = program_dir + kSetupFileNameDoor;
  if (program_dir.empty() || !CanOpenFile(path)) {
    // Logged too, so a sysop without the local screen finds the reason: a
    // configuration that is missing, or there but refused to the door's user.
    if (!program_dir.empty()) {
      const SetupFileState state = InspectSetupFile(path);
      const int code = state.open_code != 0 ? state.open_code : kDosAccessDenied;
      LogRunTimeNotice("Cannot open " + DosToAbsoluteHostPath(path) + " for reading and writing: " +
                       DosErrorText(code) + (code == kDosFileNotFound ? "; run setvorn in the door directory" : ""));
    }
    // The directory as the host names it; case matters here.
    LocalScreenLine("SETVORN.CFG niet gevonden in [" + program_dir + "] !!");
    Halt(kExitNormal);
  }

  std::array<std::uint8_t, SetupRecord::kSize> bytes{};
  RecordFile file(SetupRecord::kSize);
  IoCheck(file.Reset(path));
  IoCheck(file.ReadRecord(bytes.data()));
  IoCheck(file.Close());

  SetupRecord record = SetupRecord::Decode(bytes.data());
  RefuseControlBytes(path, record);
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
