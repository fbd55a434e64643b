// STUB: replaced by the real implementation.
#include "terminal/show_file.h"
void ShowFile(std::uint8_t, std::uint8_t, std::uint8_t, std::string_view, std::string_view) {}
std::string AddBackslash(std::string_view d) { std::string s(d); if (!s.empty() && s.back() != '\\') s += '\\'; return s; }
