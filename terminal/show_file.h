// Shows a screen file with its control and field codes, optionally paged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Shows `name` from `directory` (empty: the current one) on both screens.
// colour 1..15 sets the text colour first; pause mode 1 pages with
// "---PAUSED---", 2 with "More? (Y,n) "; prompt colour 0 never pages.
void ShowFile(std::uint8_t colour, std::uint8_t pause_mode, std::uint8_t prompt_colour,
              std::string_view name, std::string_view directory);
// A non-empty directory that does not end in a separator gets "\".
std::string AddBackslash(std::string_view directory);

// The name ShowFile opens: extension chosen, directory in front, upper case.
std::string ShowFileName(std::string_view name, std::string_view directory);
// The text a ^F or ^K field code prints for `letter`; "N/A" when unknown.
std::string FieldCodeText(std::uint8_t letter);
std::string ControlKCodeText(std::uint8_t letter);

// On (the default), a run of plain characters of a line goes out as one
// piece; off, every character goes as a piece of its own. Both give the
// same bytes and the same local screen; tests compare them.
void SetShowFileRuns(bool on);
