#include "shared/info_options.h"

#include <cstdio>
#include <string>

#include "platform/process/process.h"
#include "shared/version.h"

bool AnswerInfoOption(int argc, char** argv, std::string_view program, std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string text;
    if (arg == "--help") {
      text = usage;
    } else if (arg == "--version") {
      text = std::string(program) + " " + std::string(kVornRelease) + "\n";
    } else {
      continue;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

int RefuseCommandLine(std::string_view program, std::string_view problem, std::string_view synopsis) {
  ProcessErrorText(std::string(program) + ": " + std::string(problem) + "\n" + "usage: " + std::string(synopsis) +
                   " (see '" + std::string(program) + " --help')\n");
  return kExitUsage;
}
