#include <cstdio>
#include <string>
#include <string_view>

#include "door/door_main.h"
#include "platform/process/process.h"
#include "shared/info_options.h"

namespace {

constexpr char kUsage[] =
    "Usage: vorn [/N<node>] [/debug]\n"
    "A donor registration door. The BBS runs it for one caller in the directory\n"
    "where it left DORINFO1.DEF and EXITINFO.BBS.\n"
    "\n"
    "  /N<node>   node number used while the door starts up\n"
    "  /debug     write the debug log DEBUG<node>.KVD in the door's directory\n"
    "  --help, -h show this text\n"
    "  --version  show the release\n"
    "\n"
    "Environment: FOSSIL (unset, stdio, fd:N or a serial device; options telnet,\n"
    "utf8), LOCAL_CONSOLE, VORN_DIR (the door's directory: configuration and\n"
    "logs), DOS_DRIVE_C and the other drives, KV_DEBUG, OUTBUFF, RASEM.\n"
    "\n"
    "Exit codes: 0 orderly end, 1 carrier lost, 2 time limit, 3 inactivity,\n"
    "4 no DORINFO1.DEF, 5 no EXITINFO.BBS, 6 directory error, 7 transmit\n"
    "timeout, 11 no sysop's screen for a local call, 12 the caller's line cannot\n"
    "be used, 255 Ctrl-C; any other is a DOS or run-time error (ERROR01.LOG).\n"
    "See vorn(1).\n";

constexpr char kSynopsis[] = "vorn [/N<node>] [/debug]";

}  // namespace

int main(int argc, char** argv) {
  ProcessOpenStandardDescriptors();
  if (AnswerInfoOption(argc, argv, "vorn", kUsage)) return 0;
  // The door's own switches begin with "/"; any other argument is ignored,
  // but one that looks like an option is a mistake the sysop should see
  // rather than a call that starts as if it were right.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.size() > 1 && arg.front() == '-') return RefuseCommandLine("vorn", "unknown option " + std::string(arg), kSynopsis);
  }
  return DoorMain(argc, argv);
}
