// The door's exit handler, its reason texts and the error logs.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_error_text.h"

// Names a new error log while it gets its header.
inline constexpr char kLogTempTag[] = "Elog";

void Trapexit();
void ShowExitReason(int reason);
std::string ExitReasonText(int code);
// Appends one dated entry to the run-time error log (ERROR01.LOG) for a
// problem the sysop must find without ending the door; false when the log
// could not be written.
bool LogRunTimeNotice(std::string_view text);

// The program name and node the door's logs carry: every copy is node 01.
inline constexpr char kDoorProgramName[] = "Quendral";
inline constexpr char kDoorLogNode[] = "01";

// The same entry in the run-time error log of a door directory (ending in a
// separator), for a program that runs beside the door: the log is the
// door's, header and all.
bool LogNoticeInDoorDir(const std::string& door_dir, std::string_view text);

// How the call went, in words, for the call log of whoever started the door
// (vorn-run): what the flow noted ("registered as Jansen_1.DON",
// "declined"), then how the program ended when that was not normal.
void NoteCallOutcome(std::string text);
std::string CallOutcome();
