#include "setup/dialogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "localscreen/direct_video.h"
#include "platform/dos/ascii.h"
#include "platform/process/clock.h"
#include "platform/console/colours.h"
#include "platform/console/console.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/program_end.h"
#include "platform/dos/pstr.h"
#include "platform/console/screen.h"
#include "platform/dos/text_helpers.h"
#include "setup/frame.h"
#include "setup/keys.h"
#include "setup/line_input.h"
#include "shared/door_dir.h"
#include "shared/setup_record.h"

namespace {

constexpr int kRuleLength = 48;
constexpr int kAnswerColumn = 48;
constexpr int kPromptColumn = 5;
constexpr unsigned kSuccessDelayMs = 1500;
constexpr int kSaveSlot = 1;

// The clock of the saver lands where its eight characters fit.
constexpr int kClockLastColumn = 72;
// The saver makes one pass at every 10 ms of the clock, as a loop that
// waited 10 ms between passes would. It wakes at the next change of the
// second while it counts, and four times a second once it shows, and then
// makes the passes that fell due meanwhile, each at its own moment: the
// screen at every wake-up is the one a pass per 10 ms would have drawn,
// the same cells blanked and the clock moved at the same moments.
constexpr int kSaverPassMs = 10;
constexpr int kSaverShowingWakeMs = 250;
// At most two seconds of passes at one wake-up; after a longer stop of the
// whole machine the older ones are skipped.
constexpr int kSaverMostPassesAtOnce = 200;
constexpr int kMsPerSecond = 1000;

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

// One pass of the saver at a time of day.
void ScreenSaverPass(int timeout_s, int ms_of_day) {
  const int second = TimeAtMsOfDay(ms_of_day).second;
  if (saver.elapsed_s > timeout_s) {
    WriteAt(RandomIn(1, kScreenColumns), RandomIn(1, kScreenRows), kBlack, kBlack, " ");
    WriteAt(saver.clock_column, saver.clock_row, kWhite, kLightGrey, TimeOfDayText(ms_of_day));
  }
  if (second == saver.last_second) return;
  saver.last_second = second;
  ++saver.elapsed_s;
  if (saver.elapsed_s <= timeout_s) return;
  const std::string time = TimeOfDayText(ms_of_day);
  WriteAt(saver.clock_column, saver.clock_row, kLightGrey, kBlack, time);
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
  WriteAt(saver.clock_column, saver.clock_row, kWhite, kLightGrey, time);
  if (saver.elapsed_s > timeout_s + 1) saver.elapsed_s = static_cast<std::int16_t>(timeout_s + 1);
}

// The passes due since the last one, each at its own moment.
void MakeDuePasses() {
  int due = MsOfDaySince(saver.last_pass_ms, MsOfDay(DosNow())) / kSaverPassMs;
  if (due > kSaverMostPassesAtOnce) {
    saver.last_pass_ms = MsOfDayAfter(saver.last_pass_ms, (due - kSaverMostPassesAtOnce) * kSaverPassMs);
    due = kSaverMostPassesAtOnce;
  }
  for (; due > 0; --due) {
    saver.last_pass_ms = MsOfDayAfter(saver.last_pass_ms, kSaverPassMs);
    ScreenSaverPass(kScreenSaverTimeoutS, saver.last_pass_ms);
  }
}

void StartScreenSaver() {
  const int now_ms = MsOfDay(DosNow());
  saver.elapsed_s = 0;
  saver.last_second = TimeAtMsOfDay(now_ms).second;
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
  // The first pass is at the start of the wait.
  saver.last_pass_ms = MsOfDayAfter(now_ms, -kSaverPassMs);
}

// Until the next change of the second while counting, the next quarter of
// a second once the saver shows.
int SaverWaitMs() {
  const int now_ms = MsOfDay(DosNow());
  const int step_ms = saver.elapsed_s <= kScreenSaverTimeoutS ? kMsPerSecond : kSaverShowingWakeMs;
  return MsToNextStep(now_ms, step_ms);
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

// A question in cyan whose answer is typed in light cyan at the answer column.
template <std::size_t N>
void AskAtAnswerColumn(int row, const char* question, PStr<N>& answer) {
  Prompt(kCyan, row, question);
  ScreenSetTextAttr(kLightCyan);
  ScreenGotoXY(kAnswerColumn, row);
  ReadLineInto(answer);
}

// A directory the door cannot do without: an empty answer (or spaces alone)
// rings the bell and is asked again, never written as the current directory
// or a drive's root.
template <std::size_t N, typename Ask>
void AskDirectory(Ask ask, PStr<N>& answer) {
  for (;;) {
    ask();
    ReadLineInto(answer);
    if (!Trim(answer.View()).empty()) return;
    ScreenWriteChar(kBell);
  }
}

// Writes the record beside the file under a temporary name and renames it
// over the file, so that a failure leaves the old file as it was; the first
// DOS error met, or 0.
int WriteSetupFile(const SetupRecord& record) {
  // VORN_DIR, when set, is the door's directory; otherwise the current one.
  const std::string dir = DoorDirFromEnvironment();
  // A temporary that an earlier setvorn, cut off before its rename, left.
  DosRemoveStaleTemporaries(dir, kSetupTempTag);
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

void ScreenSaverTick(int timeout_s) { ScreenSaverPass(timeout_s, MsOfDay(DosNow())); }

WaitKeyResult WaitKey() {
  StartScreenSaver();
  SaveScreen(kSaveSlot);
  // The passes due come first at every wake-up, also the one a key ends.
  for (;;) {
    MakeDuePasses();
    if (SetupKeyPressed()) break;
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
  AskDirectory([] {
    Prompt(kCyan, 7, "Welke Directory moet de aanmelding komen : ");
    ScreenSetTextAttr(kLightCyan);
    ScreenGotoXY(kAnswerColumn, 7);
  }, setup_record.FormDir);

  ClearFramedScreen();
  Prompt(kYellow, 7, "Bij de nodenummers geen : of / invullen !!!!");
  AskAtAnswerColumn(8, "Wat is het 1e nummer van uw nodenummer ? : ", setup_record.AddrZone);
  AskAtAnswerColumn(9, "Wat is het 2e nummer van uw nodenummer ? : ", setup_record.AddrNet);
  AskAtAnswerColumn(10, "Wat is het 3e nummer van uw nodenummer ? : ", setup_record.AddrNode);

  AskDirectory([] {
    Prompt(kCyan, 11, "Het path naar uw netmail directory? :");
    ScreenSetTextAttr(kLightCyan);
  }, setup_record.NetmailDir);
  // The screen-file directory is echoed in the prompt's colour.
  AskDirectory([] { Prompt(kCyan, 12, "Waar wilt u het ansi file plaatsen?: "); }, setup_record.AnsiDir);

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
  SeedScreenSaver(static_cast<std::uint32_t>(SecondOfDay(now) * 100 + now.hundredths));
  ShowIntroduction();
  if (!YesNoKey()) Halt(0);
  SetupDialogue();
  Halt(0);
}
