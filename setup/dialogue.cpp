#include "setup/dialogue.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "localscreen/direct_video.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/colours.h"
#include "platform/console.h"
#include "platform/dos_error_text.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "setup/frame.h"
#include "setup/keys.h"
#include "setup/line_input.h"
#include "shared/door_dir.h"
#include "shared/setup_record.h"

namespace {

// Names the temporary file the configuration is written into before it
// replaces the old one.
constexpr char kSetupTempTag[] = "SetV";

constexpr int kRuleLength = 48;
constexpr int kAnswerColumn = 48;
constexpr int kPromptColumn = 5;
constexpr unsigned kSuccessDelayMs = 1500;
constexpr int kSaveSlot = 1;

// The clock of the saver lands where its eight characters fit.
constexpr int kClockLastColumn = 72;
// Between passes: until the next change of the second while counting, and
// briefly once blanking, so the screen darkens within moments. Once every
// cell is dark only the clock moves: the loop then wakes a few times a
// second and runs the passes that fell due meanwhile, so the blanking goes
// on at the same rate without a wake-up per pass.
constexpr int kSaverBlankingWaitMs = 10;
constexpr int kSaverDarkWaitMs = 250;
constexpr int kSaverMostPassesAtOnce = 100;
constexpr int kMsPerDay = 24 * 60 * 60 * 1000;

constexpr std::uint8_t kClockAttribute = 0x7F;      // white on light grey
constexpr std::uint8_t kClockCopyAttribute = 0x07;  // light grey on black
constexpr std::uint8_t kBackgroundBits = 0x70;

struct ScreenSaverState {
  int last_second = 0;
  std::int16_t elapsed_s = 0;
  int clock_column = 1;
  int clock_row = 1;
  int last_pass_ms = 0;  // time of day of the last pass
};

ScreenSaverState saver;
std::mt19937 saver_random{0};
SetupRecord setup_record;

int RandomIn(int low, int high) { return std::uniform_int_distribution<int>(low, high)(saver_random); }

int CurrentSecond() { return std::stoi(TimeNowText().substr(6, 2)); }

int MsOfDay() {
  const DosDateTime now = DosNow();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10;
}

// Nothing of the screen is left but the saver's clock and its grey copies:
// every other cell is a blank on black.
bool SaverScreenDark() {
  const std::uint8_t* cells = VideoBase();
  for (int i = 0; i < kScreenBytes; i += 2) {
    const std::uint8_t c = cells[i];
    const std::uint8_t attribute = cells[i + 1];
    const bool blank = (c == ' ' || c == 0 || c == 255) && (attribute & kBackgroundBits) == 0;
    const bool clock_text = (c >= '0' && c <= '9') || c == ':' || c == ' ';
    const bool clock = clock_text && (attribute == kClockAttribute || attribute == kClockCopyAttribute);
    if (!blank && !clock) return false;
  }
  return true;
}

// How many passes of the saver are due: one, or while blanking as many as
// fit the time since the last pass.
int SaverPassesDue() {
  const int now_ms = MsOfDay();
  int since_ms = now_ms - saver.last_pass_ms;
  if (since_ms < 0) since_ms += kMsPerDay;
  saver.last_pass_ms = now_ms;
  if (saver.elapsed_s <= kScreenSaverTimeoutS) return 1;
  return std::clamp(since_ms / kSaverBlankingWaitMs, 1, kSaverMostPassesAtOnce);
}

void StartScreenSaver() {
  saver.elapsed_s = 0;
  saver.last_second = CurrentSecond();
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
  saver.last_pass_ms = MsOfDay();
}

int SaverWaitMs() {
  const int to_next_second_ms = (100 - DosNow().hundredths) * 10;
  if (saver.elapsed_s <= kScreenSaverTimeoutS) return to_next_second_ms;
  if (SaverScreenDark()) return std::min(kSaverDarkWaitMs, to_next_second_ms);
  return kSaverBlankingWaitMs;
}

void ClearFramedScreen() {
  ScreenClear();
  DrawFrame();
  DrawBanner();
}

void WriteRule(int row) { WriteAt(15, row, kLightRed, kBlack, std::string(kRuleLength, kDoubleHorizontal)); }

void Prompt(int colour, int row, const char* text) {
  ScreenSetTextAttr(static_cast<std::uint8_t>(colour));
  ScreenGotoXY(kPromptColumn, row);
  ScreenWrite(text);
}

// Writes the record beside the file under a temporary name and renames it
// over the file, so that a failure leaves the old file as it was; the first
// DOS error met, or 0.
int WriteSetupFile(const SetupRecord& record) {
  // VORN_DIR, when set, is the door's directory; otherwise the current one.
  const std::string dir = DoorDirFromEnvironment();
  DosNewFile file;
  int code = file.Create(dir, kSetupTempTag, DosCreateMode::kShared);
  if (code != 0) return code;
  const auto bytes = record.Encode();
  code = file.Write(bytes.data(), bytes.size());
  if (code != 0) return code;
  return file.Replace(dir + kSetupFileName);
}

}  // namespace

void SeedScreenSaver(std::uint32_t seed) { saver_random.seed(seed); }

void ScreenSaverTick(int timeout_s) {
  const int second = CurrentSecond();
  if (saver.elapsed_s > timeout_s) {
    WriteAt(RandomIn(1, kScreenColumns), RandomIn(1, kScreenRows), kBlack, kBlack, " ");
    WriteAt(saver.clock_column, saver.clock_row, kWhite, kLightGrey, TimeNowText());
  }
  if (second == saver.last_second) return;
  saver.last_second = second;
  ++saver.elapsed_s;
  if (saver.elapsed_s <= timeout_s) return;
  WriteAt(saver.clock_column, saver.clock_row, kLightGrey, kBlack, TimeNowText());
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
  WriteAt(saver.clock_column, saver.clock_row, kWhite, kLightGrey, TimeNowText());
  if (saver.elapsed_s > timeout_s + 1) saver.elapsed_s = static_cast<std::int16_t>(timeout_s + 1);
}

WaitKeyResult WaitKey() {
  StartScreenSaver();
  SaveScreen(kSaveSlot);
  while (!SetupKeyPressed()) {
    for (int passes = SaverPassesDue(); passes > 0; --passes) ScreenSaverTick(kScreenSaverTimeoutS);
    SetupWaitForKey(SaverWaitMs());
  }
  RestoreScreen(kSaveSlot);
  WaitKeyResult result;
  result.key = SetupReadKey();
  if (result.key == kExtendedKeyPrefix) {
    result.key = SetupReadKey();
    result.extended = true;
  }
  return result;
}

bool YesNoKey() {
  for (;;) {
    const WaitKeyResult key = WaitKey();
    if (key.extended) continue;
    switch (key.key) {
      case 'J':
      case 'j':
        return true;
      case 'N':
      case 'n':
        return false;
      default:
        ScreenWriteChar(kBell);
    }
  }
}

void ShowIntroduction() {
  ClearFramedScreen();
  WriteAt(15, 13, kLightCyan, kBlack, "Dit is het Setup programma voor de Kremvale.");
  WriteRule(14);
  WriteAt(25, 22, kLightGreen, kBlack, "Wilt u doorgaan J/N.....:");
}

void SetupDialogue() {
  ClearFramedScreen();
  Prompt(kCyan, 7, "Welke Directory moet de aanmelding komen : ");
  ScreenSetTextAttr(kLightCyan);
  ScreenGotoXY(kAnswerColumn, 7);
  ReadLineInto(setup_record.FormDir);

  ClearFramedScreen();
  Prompt(kYellow, 7, "Bij de nodenummers geen : of / invullen !!!!");
  Prompt(kCyan, 8, "Wat is het 1e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kLightCyan);
  ScreenGotoXY(kAnswerColumn, 8);
  ReadLineInto(setup_record.AddrZone);
  Prompt(kCyan, 9, "Wat is het 2e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kLightCyan);
  ScreenGotoXY(kAnswerColumn, 9);
  ReadLineInto(setup_record.AddrNet);
  Prompt(kCyan, 10, "Wat is het 3e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kLightCyan);
  ScreenGotoXY(kAnswerColumn, 10);
  ReadLineInto(setup_record.AddrNode);

  Prompt(kCyan, 11, "Het path naar uw netmail directory? :");
  ScreenSetTextAttr(kLightCyan);
  ReadLineInto(setup_record.NetmailDir);
  // The screen-file directory is echoed in the prompt's colour.
  Prompt(kCyan, 12, "Waar wilt u het ansi file plaatsen?: ");
  ReadLineInto(setup_record.AnsiDir);

  ScreenSetTextAttr(kLightGrey);
  ScreenClear();
  const int error_code = WriteSetupFile(setup_record);

  ClearFramedScreen();
  ScreenGotoXY(10, 12);
  if (error_code == 0) {
    WriteAt(15, 13, kLightCyan, kBlack, "     Setup met succes naar disk geschreven.");
    WriteRule(14);
  } else {
    // Unlike the success line, a failure says why and ends with an error code.
    WriteAt(15, 13, kLightRed, kBlack, "     Setup kon niet naar disk geschreven worden.");
    WriteRule(14);
    WriteAt(15, 15, kLightRed, kBlack, "     " + DosErrorText(error_code));
  }
  ConsoleRefresh();  // the sysop sees the closing screen during the delay
  DosSleepMs(kSuccessDelayMs);
  if (error_code != 0) Halt(kExitSetupNotWritten);
}

void SetupProgram() {
  const DosDateTime now = DosNow();
  SeedScreenSaver(static_cast<std::uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                             now.hundredths));
  ShowIntroduction();
  if (!YesNoKey()) Halt(0);
  SetupDialogue();
  Halt(0);
}
