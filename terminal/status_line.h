// The sysop's two-row status line on rows 24 and 25 of the local screen,
// drawn straight into screen memory in black on light grey and never sent
// to the caller. Pages 1..9 are chosen with F1..F9; page 10 switches it off.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/colours.h"
#include "platform/dos/pstr.h"

constexpr std::uint8_t kStatusAttribute = TextAttribute(kBlack, kLightGrey);
constexpr std::uint8_t kStatusPageCount = 10;
constexpr std::uint8_t kStatusPageOff = 10;
constexpr int kStatusFirstRow = 24;
constexpr int kStatusSecondRow = 25;
constexpr int kLastTextRow = 23;

extern bool StatusLineShown;
extern std::uint8_t StatusPage;
extern std::array<PStr<78>, 11> StatusTemplates24;  // index 1..10
extern std::array<PStr<78>, 11> StatusTemplates25;

void BuildStatusTemplates();
// Not shown, page 1, every template empty (start-up; tests).
void ResetStatusLine();
void UpdateStatusLine();
void SelectStatusPage(std::uint8_t page);
void KeepAboveStatusLine();

// A template with its placeholders (~B ~R ~S ~A ~C) replaced by the current
// values; any other "~" becomes "?". Cut to 78 characters.
std::string ExpandStatusTemplate(std::string_view text);
