// STUB: replaced by the real implementation. Local screen text goes to
// standard output until then.
#include "terminal/output.h"
#include "platform/screen.h"
#include <cstdio>
DoorColour CurrentColour;
bool Snoop = true;
void DoorWrite(std::uint8_t, std::uint8_t, std::uint8_t, std::string_view text) { SendText(text); }
void DoorWriteLn(std::uint8_t b, std::uint8_t f, std::uint8_t k, std::string_view text) { DoorWrite(b, f, k, text); NewLine(); }
void SetColor(std::uint8_t, std::uint8_t, std::uint8_t) {}
void NewLine() { SendText("\r\n"); }
void DoorGotoXY(int, int) {}
void ClearScreen() { ScreenClear(); }
void SendText(std::string_view text) { ScreenWrite(text); std::fwrite(text.data(), 1, text.size(), stdout); std::fflush(stdout); }
void LocalWriteLn(std::uint8_t, std::uint8_t, std::uint8_t, std::string_view text) { SendText(text); SendText("\r\n"); }
std::string ColourSequence(std::uint8_t, std::uint8_t, std::uint8_t) { return {}; }
