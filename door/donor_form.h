// The registration form file and its unique name.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/pstr.h"

// Where the form is written before it is named; a temporary name there
// ends in ".TMP", so it can never be taken for a form.
inline constexpr char kFormTempTag[] = "Tarv";

// Base name (eight characters, no extension) of the saved form, for the
// netmail announcement.
extern PStr<8> FormBaseName;
// Writes the 24-line form into a file of this door's own that has no name
// yet (private to the owner and group).
void WriteDonorForm();
// Chooses FormBaseName and gives the written form that final name.
void NameDonorForm();
// Both, for a confirmed form: when the form directory will not take it,
// the answers go to an unsaved form in the door directory, the error log
// names the caller, the directory, the error and that file, the caller is
// told in one line, and the door ends with the run-time error.
void SaveDonorForm();

// The 24 lines of the form, each ended by CR LF.
std::string DonorFormText();
// The surname part of a last name: what follows the first space, twice,
// with every character outside A-Z, a-z, 0-9, "-" and "_" made "_".
std::string FormSurname(std::string_view last_name);
// Candidate base name number `counter` (1, 2, ...): the surname padded with
// "_" and cut so that surname and counter digits make eight characters.
std::string FormCandidateName(std::string_view surname, int counter);
