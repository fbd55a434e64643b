/*
 * Keeps the session record and the program path; start-up stores the path and ignores the
 * arguments.
 */
#include "runtime/caller_info.h"
CallerInfoRecord CallerInfo;
static std::string program_path;
void RuntimeStartUp(const std::string& path, const std::vector<std::string>&) { program_path = path; }
void ParseCommandLine(const std::vector<std::string>&) {}
void GetThisNode(const std::vector<std::string>&, std::size_t) {}
void GetEnvironment() {}
void InitKVDoor() {}
// "/a/b" gives "/a/"; without a slash, npos + 1 wraps to 0, giving an empty string.
std::string ProgramDir() { return program_path.substr(0, program_path.rfind('/') + 1); }
const std::string& ProgramPath() { return program_path; }
void ResetCallerInfo() { CallerInfo = CallerInfoRecord{}; }
