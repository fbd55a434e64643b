// STUB: replaced by the real implementation.
#include "runtime/ansi_interpret.h"
void AnsiInterpret(std::string_view) {}
std::uint8_t ParseAnsiNumber(std::string_view) { return 0; }
void ResetAnsiState() {}
