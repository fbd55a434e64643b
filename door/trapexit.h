// The door's exit handler, its reason texts and the error logs.
#pragma once

#include <string>

void Trapexit();
void ShowExitReason(int reason);
std::string ExitReasonText(int code);
std::string DosErrorText(int number);
