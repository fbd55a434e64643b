#include "runtime/platform_detect.h"

#include <string>

#include "runtime/debug_log.h"
#include "runtime/start_up.h"

std::uint16_t VideoSegment = 0;
bool SnowCheck = false;
bool DesqViewPresent = false;
bool NetWarePresent = false;
bool SharingAvailable = false;

namespace {
// The local screen is an 80-column colour text screen (mode 3) held in memory.
constexpr std::uint8_t kColourTextMode = 3;
constexpr std::uint8_t kMonochromeMode = 7;
}  // namespace

std::uint8_t Get_Video_Mode() {
  DebugLog("Get_Video_Mode Begin");
  std::uint8_t mode = kColourTextMode;
  DebugLog("Get_Video_Mode End - " + std::to_string(mode));
  return mode;
}

bool EGAVGASystem() {
  DebugLog("EGAVGASystem Begin");
  // The screen memory behaves as a VGA's: no retrace waits are needed.
  DebugLog("VGA Detected");
  return true;
}

void InitVideo() {
  DebugLog("InitVideo Begin");
  if (Get_Video_Mode() == kMonochromeMode) {
    VideoSegment = 0xB000;
    SnowCheck = false;
    DebugLog("MonoChrome Video Detected");
  } else {
    VideoSegment = 0xB800;
    SnowCheck = !EGAVGASystem();
    DebugLog("Color Video Detected");
  }
  DebugLog("InitVideo End");
}

void DetectOperatingSystem() {
  DebugLog("Detected DOS V" + std::to_string(kDosMajorVersion) + "." + std::to_string(kDosMinorVersion));
  DebugLog("Checking For DesqView");
  DesqViewPresent = false;  // no multitasker answers on this host
  NetWarePresent = false;   // nor a NetWare shell
}

bool ShareInstalled() { return NetWarePresent; }  // SHARE is never loaded here

void SetShareRetry(int pause, int retries) {
  // Without sharing there is nothing to set; with it, locks are not taken
  // on this host, so the retry count has no effect either.
  (void)pause;
  (void)retries;
}

void ResetPlatformDetection() {
  VideoSegment = 0;
  SnowCheck = false;
  DesqViewPresent = false;
  NetWarePresent = false;
  SharingAvailable = false;
}
