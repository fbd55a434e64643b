// The registration form file and its unique name.
#pragma once

#include <string>
#include <string_view>

#include "platform/pstr.h"

// Base name (eight characters, no extension) of the saved form, for the
// netmail announcement.
extern PStr<8> FormBaseName;
// The temporary file this door wrote its form into, FormDir included; empty
// once it has been given its final name.
extern std::string FormTempName;

// Writes the 24-line form into a temporary file of this door's own.
void WriteDonorForm();
// Chooses FormBaseName and gives the temporary file that final name.
void NameDonorForm();

// The 24 lines of the form, each ended by CR LF.
std::string DonorFormText();
// The surname part of a last name: what follows the first space, twice,
// with every character outside A-Z, a-z, 0-9, "-" and "_" made "_".
std::string FormSurname(std::string_view last_name);
// Candidate base name number `counter` (1, 2, ...): the surname padded with
// "_" and cut so that surname and counter digits make eight characters.
std::string FormCandidateName(std::string_view surname, int counter);
