// The debug log: one line per start-up and drop-file step, appended to
// DEBUG<node>.KVD in the program directory while debugging is on.
#pragma once

#include <string_view>

void DebugLog(std::string_view message);
