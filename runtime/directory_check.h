// The check that a directory exists, and the error exit when it does not.
#pragma once

#include <string>
#include <string_view>

// The directory with one final backslash when the program can change into
// it; the current directory stays as it was. Otherwise DirectoryChangeError.
std::string CheckDirectory(std::string_view directory);
// Tells the caller and the log which directory was not found; exit code 6.
[[noreturn]] void DirectoryChangeError(std::string_view directory);
