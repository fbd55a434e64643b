// The set-up checked at start-up, before the caller is asked anything: a
// form that cannot be saved is never asked for, and whatever the sysop must
// mend is named in the error log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How to learn whether a directory takes a new file: by creating one that
// never gets a name (the door), or from the permissions alone (a check that
// must leave the disk as it is).
enum class NewFileProbe { kCreate, kPermissions };

// 0 when the directory exists, can be entered and takes a new file;
// otherwise the DOS error code that says why not.
int DirectoryTakesNewFile(std::string_view dos_dir, NewFileProbe probe);

// A screen the door could not show, and why.
struct ScreenProblem {
  const char* name = "";  // as the door asks for it
  std::string host_path;  // the screen directory's host path and the name as the door asks for it
  int code = 0;
};
// The door's screens that cannot be opened in a usable screen directory.
std::vector<ScreenProblem> UnopenableScreens(std::string_view ansi_dir);

// The host path a configured directory stands for, as the sysop finds it.
std::string ShownDirectory(std::string_view dos_dir);

// One of the door's screens from the screen directory; with none configured,
// the line of a missing screen, never a file of the current directory.
void ShowDoorScreen(const char* name);

// After ReadSetup: a form directory that cannot take the form ends the door
// with reason 6 as CheckDirectory does, logged with the directory; a
// netmail or screen directory, or a screen, that cannot be used is logged
// and the door goes on. An empty form or netmail directory ends the door
// with reason 6, logged; an empty screen directory is logged and the door
// goes on without screens.
void CheckSetupAtStart();
