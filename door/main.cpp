#include "door/door_main.h"
#include "platform/process.h"
#include "shared/info_options.h"

namespace {

constexpr char kUsage[] =
    "Usage: vorn [/N<node>] [/debug]\n"
    "A donor registration door. The BBS runs it for one caller in the directory\n"
    "where it left DORINFO1.DEF and EXITINFO.BBS.\n"
    "\n"
    "  /N<node>   node number used while the door starts up\n"
    "  /debug     write the debug log DEBUG<node>.KVD in the door's directory\n"
    "  --help     show this text\n"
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

}  // namespace

int main(int argc, char** argv) {
  ProcessOpenStandardDescriptors();
  if (AnswerInfoOption(argc, argv, "vorn", kUsage)) return 0;
  return DoorMain(argc, argv);
}
