// The decoration of every setup screen: the frame's corner ornaments, the
// clock banner, a save and restore of the whole screen, and the Dutch date
// and time texts. The text goes into the screen memory through the local
// screen's direct writes (localscreen/direct_video.h).
#pragma once

#include <string>
#include <string_view>

// Code page 437 characters the frame and banner draw with.
inline constexpr char kBoxHorizontal = static_cast<char>(196);
inline constexpr char kBoxVertical = static_cast<char>(179);
inline constexpr char kBoxDownLeft = static_cast<char>(191);   // ┐
inline constexpr char kBoxUpRight = static_cast<char>(192);    // └
inline constexpr char kBoxVerticalRight = static_cast<char>(195);  // ├
inline constexpr char kBoxVerticalLeft = static_cast<char>(180);   // ┤
inline constexpr char kBoxUpLeft = static_cast<char>(217);     // ┘
inline constexpr char kBoxDownRight = static_cast<char>(218);  // ┌
inline constexpr char kDoubleHorizontal = static_cast<char>(205);
inline constexpr char kCopyrightChar = static_cast<char>(2);
inline constexpr char kVersionSuffixChar = static_cast<char>(225);

// The maker's mark on row 24, before its sign.
inline constexpr std::string_view kMarkTextStart = "Tarvel Software Copyright ";
inline constexpr std::string_view kMarkSignFallback = "(c)";
inline constexpr std::string_view kBannerTitle = "Setup voor Dozuvura.exe  V0.68";

// The corner ornaments and the rule under the title.
void DrawFrame();
// Title, time, date and the maker's mark; loads the mark's glyphs into the
// console when it can draw them.
void DrawBanner();
// True when the last banner found a console that draws the loaded glyphs.
bool BannerGlyphsLoaded();

// "HH:MM:SS" of the current time.
std::string TimeNowText();
// "HH:MM:SS" of a time of day in milliseconds.
std::string TimeOfDayText(int ms_of_day);
// "DD Maand YYYY" of the current date, with the Dutch month name.
std::string DateNowText();

// Keeps the whole screen and the cursor in a slot until RestoreScreen puts
// them back and frees the slot.
void SaveScreen(int slot);
void RestoreScreen(int slot);
