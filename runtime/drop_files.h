// Reads DORINFO1.DEF and EXITINFO.BBS from the current directory into
// CallerInfo, or ends the program with exit reason 4 or 5.
#pragma once

#include <string_view>

void GetDorinfo();
