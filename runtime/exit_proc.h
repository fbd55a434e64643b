// The start directory restored at every end, and the local colour setter.
#pragma once

#include <cstdint>
#include <string>

extern std::string StartDirectory;

// Remembers the start directory and registers RestoreStartDirectory.
void RuntimeExitStartUp();
void RestoreStartDirectory();
void SetForeground(std::uint8_t colour);
