// vorn-run --check: the set-up read as the door would read it, one line per
// item, before any caller meets it. Nothing is written: no form, netmail,
// log or work directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/doorlaunch/door_launch.h"

namespace setupcheck {

// One item of the set-up: what was found, or the problem and what to do.
struct Finding {
  bool ok = true;
  std::string item;
  std::string text;
};

// Where the door would look, as vorn-run would start it.
struct Where {
  std::string door_dir;   // the door's directory (configuration and logs), ending in "/"
  std::string work_root;  // the root of the work directories nodeN
  const char* inherited_fossil = nullptr;
  const char* bbsdev_drp = nullptr;  // the BBSDEV_DRP environment variable
  bool utf8 = false;                 // the sysop's terminal takes UTF-8 (the locale)
  std::int64_t now_s = 0;  // the clock the drop files' ages are judged by
};

// Every item in order: the door directory, the configuration, the form,
// netmail and screen directories, the five screens, the FidoNet address,
// the drop files when DROPDIR is given, the work directory and its lock.
std::vector<Finding> CheckSetUp(const doorlaunch::Options& options, const Where& where);

// "ok       item: text" or "PROBLEM  item: text".
std::string FindingLine(const Finding& finding);

}  // namespace setupcheck
