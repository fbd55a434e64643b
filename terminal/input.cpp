// STUB: replaced by the real implementation.
#include "terminal/input.h"
std::uint8_t DoorGetKey() { return 13; }
std::string DoorReadLine(std::string_view, int, int) { return {}; }
void PausePrompt(std::string_view, std::uint8_t) {}
void BackspaceErase(std::uint8_t) {}
void ReleaseTimeSlice() {}
