#include "runtime/debug_log.h"

#include <string>

#include "platform/dos_files.h"
#include "platform/pstr.h"
#include "runtime/caller_info.h"
#include "runtime/text_helpers.h"

void DebugLog(std::string_view message) {
  if (!CallerInfo.DebugEnabled) return;
  std::string name = CallerInfo.ProgramDirectory.Str() + "DEBUG" + CallerInfo.NodeText.Str() + ".KVD";
  TextFile log;
  if (log.Append(name) != 0) IoCheck(log.Rewrite(name));
  std::string line = Cut255(" % " + DateText() + "  " + LogTimeText() + "   " + std::string(message));
  IoCheck(log.WriteLine(line));
  IoCheck(log.Close());
}
