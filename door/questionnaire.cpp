#include "door/questionnaire.h"

#include <string>

#include "door/announce.h"
#include "door/donor_form.h"
#include "door/screen_names.h"
#include "door/setup_reader.h"
#include "door/start_checks.h"
#include "door/trapexit.h"
#include "platform/dos/ascii.h"
#include "platform/console/colours.h"
#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/program_end.h"
#include "session/caller_info.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/show_file.h"

DonorFormRecord DonorForm;

namespace {

constexpr char kAnswerMark = static_cast<char>(178);

constexpr int kPromptRow = 22;
constexpr int kPromptColumn = 20;
// The prompts start at column 20. The confirmation text is 35 characters long, so column 55 is
// where kAnswerMark stands and the typed answer replaces it; the 36-character first question has
// its last space there.
constexpr int kAnswerColumn = 55;
constexpr int kFieldColumn = 32;
constexpr int kGoodbyeRow = 20;
constexpr int kGoodbyeColumn = 30;
constexpr int kGoodbyeKeyColumn = 50;
constexpr int kClosingRow = 21;
constexpr int kClosingColumn = 20;
constexpr int kClosingAnswerColumn = 53;

// Free text, echoed as typed, no case change.
constexpr char kEchoAsTyped[] = "";
constexpr int kAnyCharacters = 0;

struct EntryField {
  int row = 0;
  int max_length = 0;
};


// Line input keeps no line feed, so none reaches the form file. An answer
// that runs past the last column wraps and can be erased back over it.
std::string AskLine(int row, int column, int max_length) {
  return DoorReadLineAt(row, column, kEchoAsTyped, kAnyCharacters, max_length);
}

// Only n or N counts as no: an empty answer or any other key goes on as yes.
bool IsNo(const std::string& answer) { return answer == "n" || answer == "N"; }

void ShowScreen(const char* name) { ShowDoorScreen(name); }

void ShowKnown(int row, const std::string& text) {
  DoorGotoXY(row, kFieldColumn);
  DoorWriteLn(kBlack, kLightCyan, 0, text);
}

void Declined() {
  ClearScreen();
  ShowScreen(kDeclinedScreen);
  DoorGotoXY(kGoodbyeRow, kGoodbyeColumn);
  DoorWriteLn(kBlack, kLightGrey, 0, "Druk op een toets... ");
  DoorGotoXY(kGoodbyeRow, kGoodbyeKeyColumn);
  DoorGetKey();
  NoteCallOutcome("declined");
  Halt(kExitNormal);
}

// The three known values are only shown, since DonorQuestionnaire has already stored them. A
// repeated pass asks every other field again and overwrites its earlier answer, so one correction
// means typing them all.
void EntryPass() {
  const ExitInfoRecord& info = CallerInfo.ExitInfo;
  NewLine();
  ShowKnown(7, info.PlainTextAt(exitinfo::kName, exitinfo::kNameCapacity));
  DonorForm.Adres = AskLine(8, kFieldColumn, 50);
  DonorForm.Postcode = AskLine(9, kFieldColumn, 7);
  ShowKnown(10, info.PlainTextAt(exitinfo::kLocation, exitinfo::kLocationCapacity));
  ShowKnown(11, info.PlainTextAt(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity));
  DonorForm.Cash = AskLine(14, kFieldColumn, 25);
  DonorForm.ViaGiro = AskLine(15, kFieldColumn, 25);
  DonorForm.Gironummer = AskLine(16, kFieldColumn, 11);
  DonorForm.Girotel = AskLine(17, kFieldColumn, 25);
  DonorForm.ViaBank = AskLine(18, kFieldColumn, 10);
  DonorForm.Banknummer = AskLine(19, kFieldColumn, 25);
  DonorForm.Telebankieren = AskLine(20, kFieldColumn, 25);
  DonorForm.Bedrag = AskLine(21, kFieldColumn, 25);
}

bool Confirmed() {
  DoorGotoXY(kPromptRow, kPromptColumn);
  DoorWriteLn(kBlack, kLightGreen, 0, std::string("Heeft u alles goed ingevuld. J/n : ") + kAnswerMark + " ");
  return !IsNo(AskLine(kPromptRow, kAnswerColumn, 1));
}

// A call that ends otherwise than normally after the registration was
// saved: the sysop, who finds the end in ERROR01.ERR, finds here that the
// form is not lost.
void LogEndAfterSaving() {
  const int code = ExitCode();
  if (code == kExitNormal) return;
  LogRunTimeNotice(ExitReasonText(code) + " after " + CallerInfo.UserName.Str() +
                   " confirmed the form; the registration was saved before: form " +
                   DosToAbsoluteHostPath(Setup.FormDir.Str() + FormBaseName.Str() + ".DON"));
}

}  // namespace

void DonorQuestionnaire() {
  const ExitInfoRecord& info = CallerInfo.ExitInfo;
  DonorForm = DonorFormRecord{};
  DonorForm.Naam = info.PlainTextAt(exitinfo::kName, exitinfo::kNameCapacity);
  DonorForm.Woonplaats = info.PlainTextAt(exitinfo::kLocation, exitinfo::kLocationCapacity);
  DonorForm.TelefoonVoice = info.PlainTextAt(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity);

  ClearScreen();
  ShowScreen(kInfoScreen);
  DoorGotoXY(kPromptRow, kPromptColumn);
  DoorWriteLn(kBlack, kLightGreen, 0, "Wilt u doorgaan met aanmelden J/N : ");
  if (IsNo(AskLine(kPromptRow, kAnswerColumn, 1))) Declined();

  ClearScreen();
  ShowScreen(kEntryScreen);
  EntryPass();
  while (!Confirmed()) {
    ShowScreen(kEntryScreen);
    EntryPass();
  }

  // Confirmed: the registration is saved before anything more goes to the
  // caller, so a call that ends from here on (a hang-up at the closing
  // screen, a closed browser tab) keeps it.
  WriteExitInfo();
  SaveDonorForm();
  const int announced = SendDonorNetmail();
  AddExitProc(LogEndAfterSaving);

  ClearScreen();
  ShowScreen(kClosingScreen);
  DoorGotoXY(kClosingRow, kClosingColumn);
  DoorWriteLn(kBlack, kLightGreen, 0, "Druk op [Enter] om door te gaan");
  AskLine(kClosingRow, kClosingAnswerColumn, 1);
  ShowAnnouncement(announced);
}

void WriteExitInfo() {
  RecordFile file(ExitInfoRecord::kSize);
  IoCheck(file.Reset(CallerInfo.ExitInfoFileName.View()));
  IoCheck(file.WriteRecord(CallerInfo.ExitInfo.bytes.data()));
  IoCheck(file.Close());
}
