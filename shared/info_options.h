// --help and --version, answered before a program touches its terminal or
// any file.
#pragma once

#include <string_view>

// When an argument is "--help" or "--version", writes the usage or the
// program's name and release to standard output and returns true.
bool AnswerInfoOption(int argc, char** argv, std::string_view program, std::string_view usage);
