// The door's exit handler, its reason texts and the error logs.
#pragma once

#include <string>

#include "platform/dos_error_text.h"

void Trapexit();
void ShowExitReason(int reason);
std::string ExitReasonText(int code);
