// The door's five screen files, as it asks for them in the screen directory.
#pragma once

#include <array>

inline constexpr char kWelcomeScreen[] = "vorn.ans";
inline constexpr char kInfoScreen[] = "D_Info.ans";
inline constexpr char kDeclinedScreen[] = "d_not.ans";
inline constexpr char kEntryScreen[] = "D_Invoer.ans";
inline constexpr char kClosingScreen[] = "D_Out.ans";

inline constexpr std::array<const char*, 5> kDoorScreens = {kWelcomeScreen, kInfoScreen, kEntryScreen,
                                                             kClosingScreen, kDeclinedScreen};
