#include "runtime/platform_detect.h"

#include <string>

#include "runtime/debug_log.h"
#include "runtime/start_up.h"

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
  // The screen is cell memory whatever the mode: the detection is kept for
  // the debug log's lines.
  if (Get_Video_Mode() == kMonochromeMode) {
    DebugLog("MonoChrome Video Detected");
  } else {
    EGAVGASystem();
    DebugLog("Color Video Detected");
  }
  DebugLog("InitVideo End");
}

void DetectOperatingSystem() {
  DebugLog("Detected DOS V" + std::to_string(kDosMajorVersion) + "." + std::to_string(kDosMinorVersion));
  DebugLog("Checking For DesqView");  // no multitasker answers on this host, nor a NetWare shell
}

void SetShareRetry(int pause, int retries) {
  // Without sharing there is nothing to set; with it, locks are not taken
  // on this host, so the retry count has no effect either.
  (void)pause;
  (void)retries;
}
