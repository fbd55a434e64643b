#include "door/start_checks.h"

#include <utility>

#include "door/screen_names.h"
#include "door/setup_reader.h"
#include "door/trapexit.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/process/exit_reason.h"
#include "platform/process/program_end.h"
#include "runtime/debug_log.h"
#include "runtime/directory_check.h"
#include "runtime/start_up.h"
#include "shared/setup_record.h"
#include "terminal/show_file.h"

namespace {

// Names the probe's file, which is never seen: it has no name, or a
// temporary one ending in ".TMP" that goes at once.
constexpr char kProbeTag[] = "Prob";

// For the sysop: the error log, and the debug log beside it.
void NoteForSysop(const std::string& text) {
  DebugLog(text);
  LogRunTimeNotice(text);
}

}  // namespace

int DirectoryTakesNewFile(std::string_view dos_dir, NewFileProbe probe) {
  if (int code = DosDirectoryUsable(dos_dir); code != 0) return code;
  if (probe == NewFileProbe::kPermissions) return DosDirectoryWritable(dos_dir);
  DosNewFile file;
  const int code = file.Create(dos_dir, kProbeTag, DosCreateMode::kPrivate);
  file.Discard();
  return code;
}

std::vector<ScreenProblem> UnopenableScreens(std::string_view ansi_dir) {
  std::vector<ScreenProblem> problems;
  for (const char* name : kDoorScreens) {
    TextFile file;
    // Opened as ShowFile opens it, under the name it completes.
    const int code = file.Reset(ShowFileName(name, ansi_dir));
    if (code != 0) {
      std::string path = ShownDirectory(ansi_dir);
      if (path.empty() || path.back() != '/') path += '/';
      problems.push_back({name, path + name, code});
    }
  }
  return problems;
}

std::string ShownDirectory(std::string_view dos_dir) { return DosToAbsoluteHostPath(dos_dir); }

void ShowDoorScreen(const char* name) {
  if (SetupLeftEmpty.screens) {
    ShowFileMissing(ShowFileName(name, ""));
    return;
  }
  ShowFile(0, 0, 0, name, Setup.AnsiDir.View());
}

void CheckSetupAtStart() {
  // A directory the configuration leaves empty would be the drive's root:
  // nothing is saved there, the call ends before the questions.
  const std::pair<bool, const char*> written[] = {{SetupLeftEmpty.form, "form"},
                                                  {SetupLeftEmpty.netmail, "netmail"}};
  for (const auto& [empty, what] : written) {
    if (!empty) continue;
    NoteForSysop("The " + std::string(what) + " directory in " + DosToAbsoluteHostPath(DoorDir() + kSetupFileNameDoor) +
                 " is empty: the door saves nothing without one; the call ends before the questions (run setvorn "
                 "again and name it)");
    Halt(kExitDirectoryError);
  }
  const std::string form_dir = Setup.FormDir.Str();
  if (int code = DirectoryTakesNewFile(form_dir, NewFileProbe::kCreate); code != 0) {
    const std::string shown = ShownDirectory(form_dir);
    NoteForSysop("Form directory " + shown + " cannot take a form: " + DosErrorText(code) +
                 "; the call ends before the questions");
    DirectoryChangeError(shown);
  }
  const std::string netmail_dir = Setup.NetmailDir.Str();
  if (int code = DirectoryTakesNewFile(netmail_dir, NewFileProbe::kCreate); code != 0) {
    NoteForSysop("Netmail directory " + ShownDirectory(netmail_dir) + " cannot take a netmail: " +
                 DosErrorText(code) + "; forms are saved without their netmail");
  }
  const std::string ansi_dir = Setup.AnsiDir.Str();
  if (SetupLeftEmpty.screens) {
    NoteForSysop("The screen directory in " + DosToAbsoluteHostPath(DoorDir() + kSetupFileNameDoor) +
                 " is empty; the caller sees no screens (run setvorn again and name it)");
    return;
  }
  if (int code = DosDirectoryUsable(ansi_dir); code != 0) {
    NoteForSysop("Screen directory " + ShownDirectory(ansi_dir) + " cannot be read: " + DosErrorText(code) +
                 "; the caller sees no screens");
    return;
  }
  for (const ScreenProblem& problem : UnopenableScreens(ansi_dir)) {
    NoteForSysop("Screen " + problem.host_path + " cannot be opened: " + DosErrorText(problem.code));
  }
}
