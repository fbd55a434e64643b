// STUB: replaced by the real implementation.
#include "terminal/status_line.h"
bool StatusLineShown = false;
std::uint8_t StatusPage = 1;
std::array<PStr<78>, 11> StatusTemplates24;
std::array<PStr<78>, 11> StatusTemplates25;
void BuildStatusTemplates() {}
void UpdateStatusLine() {}
void SelectStatusPage(std::uint8_t) {}
void KeepAboveStatusLine() {}
