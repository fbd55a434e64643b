#include "setup/dialogue.h"

#include <cstdint>
#include <random>
#include <string>

#include "platform/clock.h"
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

constexpr int kColourCyan = 3;
constexpr int kColourLightGrey = 7;
constexpr int kColourLightGreen = 10;
constexpr int kColourLightCyan = 11;
constexpr int kColourLightRed = 12;
constexpr int kColourYellow = 14;
constexpr int kColourWhite = 15;
constexpr int kBlack = 0;

constexpr int kRuleLength = 48;
constexpr int kAnswerColumn = 48;
constexpr int kPromptColumn = 5;
constexpr unsigned kSuccessDelayMs = 1500;
constexpr int kSaveSlot = 1;
constexpr std::uint8_t kBell = 7;

// The clock of the saver lands where its eight characters fit.
constexpr int kClockLastColumn = 72;
// Between passes: until the next change of the second while counting, and
// briefly once blanking, so the screen darkens within moments.
constexpr int kSaverBlankingWaitMs = 10;

struct ScreenSaverState {
  int last_second = 0;
  std::int16_t elapsed_s = 0;
  int clock_column = 1;
  int clock_row = 1;
};

ScreenSaverState saver;
std::mt19937 saver_random{0};
SetupRecord setup_record;

int RandomIn(int low, int high) { return std::uniform_int_distribution<int>(low, high)(saver_random); }

int CurrentSecond() { return std::stoi(TimeNowText().substr(6, 2)); }

void StartScreenSaver() {
  saver.elapsed_s = 0;
  saver.last_second = CurrentSecond();
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
}

int SaverWaitMs() {
  if (saver.elapsed_s > kScreenSaverTimeoutS) return kSaverBlankingWaitMs;
  return (100 - DosNow().hundredths) * 10;
}

void ClearFramedScreen() {
  ScreenClear();
  DrawFrame();
  DrawBanner();
}

void WriteRule(int row) { WriteAt(15, row, kColourLightRed, kBlack, std::string(kRuleLength, kDoubleHorizontal)); }

void Prompt(int colour, int row, const char* text) {
  ScreenSetTextAttr(static_cast<std::uint8_t>(colour));
  ScreenGotoXY(kPromptColumn, row);
  ScreenWrite(text);
}

// Creates or replaces the file, writes the record and closes the file;
// the first DOS error met, or 0.
int WriteSetupFile(const SetupRecord& record) {
  RecordFile file(SetupRecord::kSize);
  // VORN_DIR, when set, is the door's directory; otherwise the current one.
  int code = file.Rewrite(DoorDirFromEnvironment() + kSetupFileName);
  if (code != 0) return code;
  const auto bytes = record.Encode();
  code = file.WriteRecord(bytes.data());
  const int close_code = file.Close();
  return code != 0 ? code : close_code;
}

}  // namespace

void SeedScreenSaver(std::uint32_t seed) { saver_random.seed(seed); }

void ScreenSaverTick(int timeout_s) {
  const int second = CurrentSecond();
  if (saver.elapsed_s > timeout_s) {
    WriteAt(RandomIn(1, kScreenColumns), RandomIn(1, kScreenRows), kBlack, kBlack, " ");
    WriteAt(saver.clock_column, saver.clock_row, kColourWhite, kColourLightGrey, TimeNowText());
  }
  if (second == saver.last_second) return;
  saver.last_second = second;
  ++saver.elapsed_s;
  if (saver.elapsed_s <= timeout_s) return;
  WriteAt(saver.clock_column, saver.clock_row, kColourLightGrey, kBlack, TimeNowText());
  saver.clock_column = RandomIn(1, kClockLastColumn);
  saver.clock_row = RandomIn(1, kScreenRows);
  WriteAt(saver.clock_column, saver.clock_row, kColourWhite, kColourLightGrey, TimeNowText());
  if (saver.elapsed_s > timeout_s + 1) saver.elapsed_s = static_cast<std::int16_t>(timeout_s + 1);
}

WaitKeyResult WaitKey() {
  StartScreenSaver();
  SaveScreen(kSaveSlot);
  while (!SetupKeyPressed()) {
    ScreenSaverTick(kScreenSaverTimeoutS);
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
  WriteAt(15, 13, kColourLightCyan, kBlack, "Dit is het Setup programma voor de Kremvale.");
  WriteRule(14);
  WriteAt(25, 22, kColourLightGreen, kBlack, "Wilt u doorgaan J/N.....:");
}

void SetupDialogue() {
  ClearFramedScreen();
  Prompt(kColourCyan, 7, "Welke Directory moet de aanmelding komen : ");
  ScreenSetTextAttr(kColourLightCyan);
  ScreenGotoXY(kAnswerColumn, 7);
  ReadLineInto(setup_record.FormDir);

  ClearFramedScreen();
  Prompt(kColourYellow, 7, "Bij de nodenummers geen : of / invullen !!!!");
  Prompt(kColourCyan, 8, "Wat is het 1e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kColourLightCyan);
  ScreenGotoXY(kAnswerColumn, 8);
  ReadLineInto(setup_record.AddrZone);
  Prompt(kColourCyan, 9, "Wat is het 2e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kColourLightCyan);
  ScreenGotoXY(kAnswerColumn, 9);
  ReadLineInto(setup_record.AddrNet);
  Prompt(kColourCyan, 10, "Wat is het 3e nummer van uw nodenummer ? : ");
  ScreenSetTextAttr(kColourLightCyan);
  ScreenGotoXY(kAnswerColumn, 10);
  ReadLineInto(setup_record.AddrNode);

  Prompt(kColourCyan, 11, "Het path naar uw netmail directory? :");
  ScreenSetTextAttr(kColourLightCyan);
  ReadLineInto(setup_record.NetmailDir);
  // The screen-file directory is echoed in the prompt's colour.
  Prompt(kColourCyan, 12, "Waar wilt u het ansi file plaatsen?: ");
  ReadLineInto(setup_record.AnsiDir);

  ScreenSetTextAttr(kColourLightGrey);
  ScreenClear();
  const int error_code = WriteSetupFile(setup_record);

  ClearFramedScreen();
  ScreenGotoXY(10, 12);
  if (error_code == 0) {
    WriteAt(15, 13, kColourLightCyan, kBlack, "     Setup met succes naar disk geschreven.");
    WriteRule(14);
  } else {
    // Unlike the success line, a failure says why and ends with an error code.
    WriteAt(15, 13, kColourLightRed, kBlack, "     Setup kon niet naar disk geschreven worden.");
    WriteRule(14);
    WriteAt(15, 15, kColourLightRed, kBlack, "     " + DosErrorText(error_code));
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
