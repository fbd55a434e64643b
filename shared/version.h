// The release of the programs, as their --version reports it.
#pragma once

#include <string_view>

inline constexpr std::string_view kVornRelease = "1.02";
