// --help and --version, answered before a program touches its terminal or
// any file.
#pragma once

#include <string_view>

// When an argument is "--help" or "--version", writes the usage or the
// program's name and release to standard output and returns true.
bool AnswerInfoOption(int argc, char** argv, std::string_view program, std::string_view usage);

// The exit code of a command line a program cannot take (EX_USAGE).
inline constexpr int kExitUsage = 64;

// The one rule for a command line a program cannot take: "PROGRAM: PROBLEM"
// ("unknown option X", "X wants a value") and a one-line hint, the synopsis
// and where the whole usage is, on standard error. Returns kExitUsage.
int RefuseCommandLine(std::string_view program, std::string_view problem, std::string_view synopsis);
