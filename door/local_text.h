// Lines for the sysop's eyes only: written on the local screen, never sent
// to the caller's port, in the local text colour.
#pragma once

#include <string_view>

void LocalScreenWrite(std::string_view text);
void LocalScreenLine(std::string_view text);
