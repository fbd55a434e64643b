// Video, operating-system and file-sharing detection at start-up. On this
// host: a colour screen without snow, no multitasker, no NetWare, no SHARE;
// the debug-log lines keep their wording.
#pragma once

#include <cstdint>

extern std::uint16_t VideoSegment;
extern bool SnowCheck;
extern bool DesqViewPresent;
extern bool NetWarePresent;
extern bool SharingAvailable;

std::uint8_t Get_Video_Mode();
bool EGAVGASystem();
void InitVideo();
void DetectOperatingSystem();
bool ShareInstalled();
void SetShareRetry(int pause, int retries);
void ResetPlatformDetection();
