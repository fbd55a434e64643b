#include "runtime/debug_log.h"

#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/pstr.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"

void DebugLog(std::string_view message) {
  if (!CallerInfo.DebugEnabled) return;
  std::string name = CallerInfo.ProgramDirectory.Str() + "DEBUG" + CallerInfo.NodeText.Str() + ".KVD";
  TextFile log;
  // Several lines share the log: a log another door has just created is
  // appended to, never created anew over its lines. It holds caller data,
  // so it is readable by the owner and the group only.
  if (log.Append(name) != 0) {
    int code = log.CreateNew(name, DosCreateMode::kPrivate);
    if (code == kDosFileExists) code = log.Append(name);
    IoCheck(code);
  }
  std::string line = Cut255(" % " + DateText() + "  " + LogTimeText() + "   " + std::string(message));
  IoCheck(log.WriteLine(line));
  IoCheck(log.Close());
}
