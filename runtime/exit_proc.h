// The start directory restored at every end, and the local colour setter.
#pragma once

#include <cstdint>
#include <string>

// The start directory as the host names it; a DOS path held 80
// characters, a host path may be longer, so it is kept whole.
extern std::string StartDirectory;

// Remembers the start directory and registers RestoreStartDirectory.
void RuntimeExitStartUp();
void RestoreStartDirectory();
void SetForeground(std::uint8_t colour);
