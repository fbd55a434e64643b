// The texts of DOS and run-time error numbers, with their class prefix.
#pragma once

#include <string>

#include "platform/dos/dos_error.h"

// "DOS ERROR : File not found" and the like; a number without a text gets
// its decimal digits after the prefix.
std::string DosErrorText(int number);
