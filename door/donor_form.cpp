#include "door/donor_form.h"

#include <unordered_set>

#include "shared/form_layout.h"
#include "door/questionnaire.h"
#include "door/trapexit.h"
#include "platform/console/colours.h"
#include "platform/dos/dos_error_text.h"
#include "terminal/output.h"
#include "terminal/supervision.h"
#include "door/setup_reader.h"
#include "platform/dos/dos_files.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"

PStr<8> FormBaseName;

namespace {

using form_layout::kBaseNameLength;
using form_layout::kFormExtension;
using form_layout::kUnsavedFormPrefix;
// The largest counter that still leaves one surname character.
constexpr int kCounterLimit = 9999999;
// Names another line may claim between the directory read and the link:
// more than this many lost in a row means the name is refused for another
// reason, and trying on would only spin.
constexpr int kClaimLimit = 100;

// The form between WriteDonorForm and NameDonorForm.
DosNewFile pending_form;

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string AfterFirstSpace(std::string text) {
  std::size_t space = text.find(' ');
  return space == std::string::npos ? text : text.substr(space + 1);
}

std::string FormPath(std::string_view base) {
  return Setup.FormDir.Str() + std::string(base) + kFormExtension;
}

}  // namespace

std::string DonorFormText() {
  using form_layout::Line;
  const DonorFormRecord& form = DonorForm;
  const std::array<std::string_view, form_layout::kFieldCount> values = {
      form.Naam,    form.Adres,      form.Postcode,   form.Woonplaats,    form.TelefoonVoice,
      form.Cash,    form.ViaGiro,    form.Gironummer, form.Girotel,       form.ViaBank,
      form.Banknummer, form.Telebankieren, form.Bedrag,
  };
  std::string text;
  std::size_t field = 0;
  for (Line line : form_layout::kLines) {
    switch (line) {
      case Line::kBlank: break;
      case Line::kDashes: text.append(form_layout::kDashCount, '-'); break;
      case Line::kTitle: text += form_layout::kTitleLine; break;
      case Line::kTimeDate:
        text += form_layout::kTimeLabel;
        text += CallerInfo.StartTime.View();
        text += form_layout::kDateLabel;
        text += CallerInfo.StartDate.View();
        break;
      case Line::kField:
        text += form_layout::kFieldLabels[field];
        text += values[field];
        ++field;
        break;
      case Line::kMadeAt:
        text += form_layout::kMadeAtLabel;
        text += CallerInfo.BbsName.View();
        text += form_layout::kProductText;
        text += form_layout::kVersionText;
        break;
    }
    text += form_layout::kLineEnd;
  }
  return text;
}

std::string FormSurname(std::string_view last_name) {
  std::string surname = AfterFirstSpace(AfterFirstSpace(std::string(last_name)));
  for (char& c : surname) {
    if (!IsNameCharacter(c)) c = '_';
  }
  return surname;
}

std::string FormCandidateName(std::string_view surname, int counter) {
  const std::string digits = std::to_string(counter);
  std::string base(surname.substr(0, kBaseNameLength));
  base.resize(kBaseNameLength, '_');
  base.resize(kBaseNameLength - std::min(digits.size(), kBaseNameLength));
  return base + digits;
}

namespace {

// 0, or the DOS error that kept the form from being written.
int TryWriteDonorForm() {
  // The form is written without a name and named only when it is whole, so
  // a door that dies on the way leaves no partial form behind.
  DosNewFile file;
  if (int code = file.Create(Setup.FormDir.View(), kFormTempTag, DosCreateMode::kPrivate); code != 0) return code;
  const std::string text = DonorFormText();
  if (int code = file.Write(text.data(), text.size()); code != 0) return code;
  pending_form = std::move(file);
  return 0;
}

// 0, or the DOS error that kept the written form from its name.
int TryNameDonorForm() {
  // Dropped without a name when naming fails.
  DosNewFile file = std::move(pending_form);
  const std::string surname = FormSurname(CallerInfo.LastName.View());
  // A name is taken when a form of that name exists in any case. The
  // directory is read once; the link never replaces, so when another line
  // claims a name first, the next one is taken.
  std::unordered_set<std::string> taken;
  for (const std::string& name : DosFindFiles(FormPath("*"))) taken.insert(UpperCaseText(name));
  int claims_lost = 0;
  for (int counter = 1; counter <= kCounterLimit; ++counter) {
    const std::string base = FormCandidateName(surname, counter);
    const std::string file_name = base + kFormExtension;
    if (taken.contains(UpperCaseText(file_name))) continue;
    const int code = file.Link(FormPath(base));
    if (code == kDosFileExists && ++claims_lost < kClaimLimit) {
      taken.insert(UpperCaseText(file_name));
      continue;
    }
    if (code == 0) FormBaseName = base;
    return code;
  }
  return kDosAccessDenied;
}

// The answers of a form its directory would not take, in the door
// directory, private like a form, under a name that replaces nothing.
// The path written, or "" and the reason.
std::string KeepUnsavedForm(std::string& problem) {
  const std::string door_dir = CallerInfo.ProgramDirectory.Str();
  const std::string text = DonorFormText();
  DosNewFile file;
  int code = file.Create(door_dir, kFormTempTag, DosCreateMode::kPrivate);
  if (code == 0) code = file.Write(text.data(), text.size());
  const std::string surname = FormSurname(CallerInfo.LastName.View());
  for (int counter = 1; code == 0 && counter <= kClaimLimit; ++counter) {
    const std::string path = door_dir + kUnsavedFormPrefix + FormCandidateName(surname, counter) + kFormExtension;
    code = file.Link(path);
    if (code == 0) return DosToAbsoluteHostPath(path);
    if (code == kDosFileExists) code = 0;
  }
  problem = DosErrorText(code == 0 ? kDosAccessDenied : code);
  return "";
}

constexpr int kLostLineRow = 23;
constexpr int kLostLineColumn = 1;
constexpr std::uint16_t kLostLinePause_ms = 2000;

}  // namespace

void WriteDonorForm() { IoCheck(TryWriteDonorForm()); }

void NameDonorForm() { IoCheck(TryNameDonorForm()); }

void SaveDonorForm() {
  int code = TryWriteDonorForm();
  if (code == 0) code = TryNameDonorForm();
  if (code == 0) {
    NoteCallOutcome("registered as " + FormBaseName.Str() + kFormExtension);
    return;
  }
  pending_form.Discard();
  // The caller confirmed a registration the form directory would not take:
  // the sysop learns whose it was and where its answers are, the caller
  // that it was not saved.
  std::string problem;
  const std::string kept = KeepUnsavedForm(problem);
  const std::string where = kept.empty() ? "; its answers could not be kept either (" +
                                               DosToAbsoluteHostPath(CallerInfo.ProgramDirectory.View()) + ": " +
                                               problem + ")"
                                         : "; its answers are kept in " + kept +
                                               " (vorn-forms lists it): make room and move it into the form directory";
  NoteCallOutcome(kept.empty() ? "registration LOST: the form could not be saved"
                               : "registration NOT SAVED: its answers are in " + kept);
  LogRunTimeNotice("The form of " + CallerInfo.UserName.Str() + " cannot be saved in " +
                   DosToAbsoluteHostPath(Setup.FormDir.View()) + ": " + DosErrorText(code) +
                   "; the registration is lost unless it was kept elsewhere" + where);
  DoorGotoXY(kLostLineRow, kLostLineColumn);
  DoorWriteLn(kBlack, kLightRed, 0, "Uw aanmelding kon niet worden opgeslagen; de sysop is op de hoogte gebracht.");
  DoorDelay(kLostLinePause_ms);
  RunError(code);
}
