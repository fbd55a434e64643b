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

// Writes the text, as it is, to the standard error stream.
void ProcessErrorText(const std::string& text);
