// Video, operating-system and file-sharing detection at start-up. On this
// host: a colour screen without snow, no multitasker, no NetWare, no SHARE,
// so nothing is kept of it; the debug-log lines keep their wording.
#pragma once

#include <cstdint>

std::uint8_t Get_Video_Mode();
bool EGAVGASystem();
void InitVideo();
void DetectOperatingSystem();
void SetShareRetry(int pause, int retries);
