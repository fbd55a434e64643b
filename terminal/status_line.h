// The sysop's two-row status line on rows 24 and 25 of the local screen.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pstr.h"

extern bool StatusLineShown;
extern std::uint8_t StatusPage;
extern std::array<PStr<78>, 11> StatusTemplates24;  // index 1..10
extern std::array<PStr<78>, 11> StatusTemplates25;

void BuildStatusTemplates();
void UpdateStatusLine();
void SelectStatusPage(std::uint8_t page);
void KeepAboveStatusLine();
