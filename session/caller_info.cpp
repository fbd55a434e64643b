/*
 * Holds the one session record; a reset empties both hooks too.
 */
#include "session/caller_info.h"

CallerInfoRecord CallerInfo;

void ResetCallerInfo() { CallerInfo = CallerInfoRecord{}; }
