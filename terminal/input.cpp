#include "terminal/input.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/cp437.h"
#include "platform/event_wait.h"
#include "platform/pstr.h"
#include "platform/screen.h"
#include "platform/text_helpers.h"
#include "session/caller_info.h"
#include "session/watchdog_state.h"
#include "terminal/output.h"
#include "terminal/port.h"
#include "terminal/status_line.h"
#include "terminal/supervision.h"

namespace {

constexpr int kMsPerHundredth = 10;
constexpr int kMsPerSecond = 1000;

enum class LineKey { kIgnored, kErase, kEnd, kTyped };

LineKey ClassifyLineKey(std::uint8_t c) {
  if (c == kBackspace || c == kCtrlP || c == kDelete) return LineKey::kErase;
  if (c == kCarriageReturn) return LineKey::kEnd;
  if (c == kBell || c == 0x0B || c == 0x0C || (c >= 0x1D && c <= 0x7E)) return LineKey::kTyped;
  // A donor's own letters (Daniël, Liège, Groß), as typed on a code page 437
  // line or translated from a UTF-8 one; graphics above 7Fh are not text.
  if (Cp437IsLetter(c)) return LineKey::kTyped;
  // 0, 01h..06h, 09h, 0Eh, 0Fh, 11h..1Ch, the rest of 80h..FFh; and a line
  // feed, which no answer keeps (the rest of an Enter, or a stray one), so
  // it is neither echoed nor counted.
  return LineKey::kIgnored;
}

bool DigitModeKey(std::uint8_t c) {
  return c == kBackspace || c == kCarriageReturn || c == kCtrlP || c == kDelete || (c >= '0' && c <= '9');
}

void HandleSysopKey(std::uint8_t scan_code) {
  if (scan_code >= kScanF1 && scan_code <= kScanF10) {
    SelectStatusPage(static_cast<std::uint8_t>(scan_code - kScanF1 + 1));
  } else if (scan_code == kScanAltD) {
    // Without a line the console is the only screen the text reaches.
    Snoop = CallerInfo.LocalMode || PortSilent() ? true : !Snoop;
    UpdateStatusLine();
  }
}

void IdleStep() {
  // The idle hook is the key wait's way to give time away; unset means the
  // terminal's own idle step, a release of the time slice.
  if (CallerInfo.IdleHook) {
    CallerInfo.IdleHook();
  } else {
    ReleaseTimeSlice();
  }
}

bool KeyWaiting() { return LocalKeyPressed() || (!CallerInfo.LocalMode && RemoteCharReady()); }

// The caller's last byte was a carriage return: a line feed right behind it
// is the rest of that Enter, from a terminal that ends lines with CR LF.
bool remote_cr_seen = false;

void WriteInCurrentColour(std::uint8_t c) {
  DoorWrite(CurrentColour.background, CurrentColour.foreground, CurrentColour.blink,
            std::string(1, static_cast<char>(c)));
}

}  // namespace

std::uint8_t DoorGetKey() {
  for (;;) {
    RunSupervision();
    InactivityCountdown = InactivityLimit;
    do {
      InactivityArmed = true;
      RunSupervision();
      InactivityArmed = false;
      IdleStep();
    } while (!KeyWaiting());

    if (LocalKeyPressed()) {
      remote_cr_seen = false;
      std::uint8_t c = ReadLocalKey();
      if (c != 0) return c;
      HandleSysopKey(ReadLocalKey());
      continue;
    }
    RunSupervision();
    std::uint8_t c = ReadRemoteChar();
    const bool follows_cr = remote_cr_seen;
    remote_cr_seen = c == kCarriageReturn;
    if (c == kLineFeed && follows_cr) continue;
    return c;
  }
}

std::string DoorReadLine(std::string_view mask, int mode, int max_length) {
  const std::size_t limit = static_cast<std::size_t>(std::clamp(max_length, 0, static_cast<int>(PStr255::kCapacity)));
  std::string line;
  for (;;) {
    std::uint8_t c = DoorGetKey();
    if (mode == kReadDigitsOnly && !DigitModeKey(c)) c = 0;
    LineKey kind = ClassifyLineKey(c);
    if (kind == LineKey::kEnd) break;
    if (kind == LineKey::kErase) {
      if (!line.empty()) {
        line.pop_back();
        BackspaceErase(' ');
      }
    } else if (kind == LineKey::kTyped) {
      if (mode == kReadUpperCase) c = static_cast<std::uint8_t>(AsciiUpperChar(static_cast<char>(c)));
      if (line.size() >= limit) {
        if (CallerInfo.LocalMode || PortSilent()) {
          WriteInCurrentColour(kBell);
        } else {
          SendRemoteChar(kBell);
        }
      } else {
        line.push_back(static_cast<char>(c));
        WriteInCurrentColour(mask.empty() ? c : static_cast<std::uint8_t>(mask[0]));
      }
    }
  }
  NewLine();
  if (StatusLineShown) UpdateStatusLine();
  return line;
}

void BackspaceErase(std::uint8_t c) {
  if (!CallerInfo.LocalMode && !PortSilent()) {
    RunSupervision();
    const char erase[] = {static_cast<char>(kBackspace), static_cast<char>(c), static_cast<char>(kBackspace)};
    SendRemoteChars(std::string_view(erase, sizeof erase));
  }
  ScreenWriteChar(kBackspace);
  ScreenWriteChar(c);
  ScreenWriteChar(kBackspace);
}

void PausePrompt(std::string_view text, std::uint8_t colour) {
  DoorWrite(kBlack, colour, 0, text);
  DoorGetKey();
  std::size_t count = std::min(text.size(), PStr255::kCapacity);
  for (std::size_t i = 0; i < count; ++i) BackspaceErase(' ');
}

void ReleaseTimeSlice() {
  // Blocks until input, hang-up or a signal, or until the next whole second,
  // so the supervision step still runs once a second while idle.
  DosDateTime now = DosNow();
  int to_next_second_ms = kMsPerSecond - now.hundredths * kMsPerHundredth;
  WaitForEvents(std::max(to_next_second_ms, 1));
  RunBreakCheck();
}

void ResetInputState() { remote_cr_seen = false; }
