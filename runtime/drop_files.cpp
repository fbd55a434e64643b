#include "runtime/drop_files.h"

#include <array>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"
#include "runtime/debug_log.h"
#include "runtime/directory_check.h"
#include "session/caller_info.h"
#include "session/exitinfo_record.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

constexpr int kDorinfoLines = 12;

// A decimal value as the drop file gives it: an optional sign and digits;
// anything that is not wholly a number is 0; kept in 16 bits.
std::int16_t DecimalValue(std::string_view text) {
  const DecimalPrefix number = ReadDecimal(text);
  if (!number.any_digit || number.end != text.size()) return 0;
  if (number.magnitude > 0x7FFFFFFF) return 0;  // beyond a 32-bit number: not a number
  auto value = static_cast<std::int64_t>(number.magnitude);
  if (number.negative) value = -value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::string NameOf(std::string_view first, std::string_view last) {
  return last.empty() ? std::string(first) : std::string(first) + " " + std::string(last);
}

// EXITINFO.BBS beside DORINFO1.DEF: the record, the caller's flags and the
// screen length.
void ReadExitInfo() {
  const std::string exitinfo = CallerInfo.ExitInfoFileName.Str();
  DebugLog("Searching for " + exitinfo);
  // The log says which it is; the reader ends the program when it is missing.
  DebugLog(FileExists(exitinfo) ? std::string("Reading EXITINFO.BBS") : "Could not find " + exitinfo);
  ReadExitInfoRecord(exitinfo, CallerInfo.ExitInfo);

  const auto& bytes = CallerInfo.ExitInfo.bytes;
  CallerInfo.FlagsA = FlagsText(bytes[exitinfo::kFlags]);
  CallerInfo.FlagsB = FlagsText(bytes[exitinfo::kFlags + 1]);
  CallerInfo.FlagsC = FlagsText(bytes[exitinfo::kFlags + 2]);
  CallerInfo.FlagsD = FlagsText(bytes[exitinfo::kFlags + 3]);
  std::uint16_t screen_length = CallerInfo.ExitInfo.Word(exitinfo::kScreenLength);
  if (screen_length > 0) CallerInfo.PageLength = static_cast<std::uint8_t>(screen_length & 0xFF);
}

}  // namespace

void GetDorinfo() {
  const std::string dorinfo = CallerInfo.DorinfoFileName;

  DebugLog("Searching For " + dorinfo);
  if (!FileExists(dorinfo)) {
    DebugLog("Could not find " + dorinfo);
    Halt(kExitNoDorinfo);
  }
  CallerInfo.ExitInfoFileName = kExitInfoFileName;

  std::array<std::string, kDorinfoLines> lines;
  TextFile file;
  IoCheck(file.Reset(dorinfo));
  DebugLog("Reading Dorinfo");
  for (auto& line : lines) {
    if (file.Eof()) break;
    IoCheck(file.ReadLine(line, 255));
  }
  IoCheck(file.Close());
  // A control character inside a line (a lone CR, ^A) would break the lines
  // of the form and the netmail these texts go into.
  for (auto& line : lines) line = Trim(PlainText(line));

  if (CallerInfo.UseExitInfo) ReadExitInfo();

  CallerInfo.BbsName = UpperCaseText(lines[0]);
  CallerInfo.SysopName = ProperCase(NameOf(lines[1], lines[2]));
  const std::string& port = lines[3];
  CallerInfo.LocalMode = port.find("COM0") != std::string::npos;
  if (!CallerInfo.LocalMode) {
    std::string number = TrimRight(port.size() > 3 ? port.substr(3) : std::string());
    CallerInfo.ComPort = static_cast<std::uint8_t>(DecimalValue(number) - 1);
  }
  CallerInfo.BaudText = lines[4];
  CallerInfo.FirstName = lines[6];
  CallerInfo.LastName = lines[7];
  CallerInfo.UserName = ProperCase(NameOf(lines[6], lines[7]));
  CallerInfo.Location = lines[8];
  CallerInfo.AnsiGraphics = lines[9] != "0";
  CallerInfo.SecurityLevel = DecimalValue(lines[10]);
  CallerInfo.TimeLeft = DecimalValue(lines[11]);

  // The "RA200 not true..." lines report a runtime flag that is always off
  // in this door; they stay so a debug log keeps the lines and the order
  // sysops know.
  DebugLog("Calling GetSysDir");
  CheckDirectory(".\\");
  DebugLog("RA200 not true...");
  DebugLog("Back from GetSysDir");
  DebugLog("Message name = ");
  DebugLog("RA200 not true...");
  if (CallerInfo.LocalMode) {
    DebugLog("Comm Port : LOCAL (0)");
  } else {
    DebugLog("Comm Port : " + IntText(CallerInfo.ComPort + 1));
  }
  DebugLog("GetDorinfo completed successfully!");
  DebugLog("RA200 not true...");
  if (!CallerInfo.OutBuffer) EnableFlowControl();
  BuildStatusTemplates();
  DebugLog("RA200 not true...");
}
