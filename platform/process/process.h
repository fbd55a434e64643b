// The running process as the host gives it: its environment, its own
// program file, and the error stream for lines that must reach whoever
// started it. Everything above the platform asks here.
#pragma once

#include <optional>
#include <string>

// The variable's value; nullopt when it is not set.
std::optional<std::string> ProcessEnvironmentValue(const char* name);
// The variable's value, or "" when it is not set.
std::string ProcessEnvironmentText(const char* name);

// The real path of the running program file, not argument 0 as typed;
// `fallback` when the host cannot say.
std::string ProcessExecutablePath(const std::string& fallback);

// Opens /dev/null on each of standard input, output and error that the
// program was started without, before anything else opens a file: a
// descriptor opened later (a signal pipe, a log) would otherwise become the
// caller's input or take the output meant for the terminal. The programs
// call it first thing.
void ProcessOpenStandardDescriptors();

// True when standard output is a terminal (not a file or a pipe).
bool ProcessStandardOutputIsTerminal();

// The path made absolute from the current directory ("./" in front
// dropped); an absolute path, an empty one, or one when the current
// directory cannot be read, as it is.
std::string ProcessAbsolutePath(const std::string& path);
// Sets an environment variable for this process and the programs it starts.
void ProcessSetEnvironmentValue(const char* name, const std::string& value);

// Writes the text to a descriptor the program was handed, in one write;
// false when it could not.
bool ProcessWriteDescriptor(int fd, const std::string& text);

// Writes the text, as it is, to the standard error stream.
void ProcessErrorText(const std::string& text);
