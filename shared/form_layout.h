// The layout of a registration form file: 24 lines of code page 437 text,
// each ended by CR LF. The door writes it and vorn-forms reads it back, both
// from this one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "shared/version.h"

namespace form_layout {

// What each line of the form holds.
enum class Line { kBlank, kDashes, kTitle, kTimeDate, kField, kMadeAt };

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::size_t kDashCount = 71;
inline constexpr std::string_view kTitleLine = "                         Aanmelding als donateur";
// The time and date line: kTimeLabel, the door's start time (HH:MM:SS),
// kDateLabel, its start date (MM-DD-YY).
inline constexpr std::string_view kTimeLabel = "                   Tijd :";
inline constexpr std::string_view kDateLabel = "  -  Datum :";
// The closing line: kMadeAtLabel, the BBS's name, kProductText, the release.
inline constexpr std::string_view kMadeAtLabel = " Dit formulier is gemaakt op : ";
inline constexpr std::string_view kProductText = " door Dozuvura V";
inline constexpr std::string_view kVersionText = kVornRelease;

// The thirteen fields, in the order of their lines.
enum Field : std::size_t {
  kNaam,
  kAdres,
  kPostcode,
  kWoonplaats,
  kTelefoonVoice,
  kCash,
  kViaGiro,
  kGironummer,
  kGirotel,
  kViaBank,
  kBanknummer,
  kTelebankieren,
  kBedrag,
  kFieldCount
};

// Each field's label, 22 characters; the value follows it on the same line.
inline constexpr std::array<std::string_view, kFieldCount> kFieldLabels = {
    " Naam               : ", " Adres              : ", " Postcode           : ",
    " Woonplaats         : ", " Telefoon Voice     : ", " Cash aan de Sysop  : ",
    " Via de Giro   J/N  : ", " Gironummer         : ", " Girotel       J/N  : ",
    " Via de Bank   J/N  : ", " Banknummer         : ", " Telebankieren J/N  : ",
    " Bedrag overgemaakt : ",
};

// The 24 lines in order; the kField lines take the fields in order.
inline constexpr std::array<Line, 24> kLines = {
    Line::kBlank,  Line::kDashes, Line::kTitle,  Line::kDashes, Line::kTimeDate, Line::kBlank,
    Line::kField,  Line::kField,  Line::kField,  Line::kField,  Line::kField,    Line::kBlank,
    Line::kField,  Line::kField,  Line::kField,  Line::kField,  Line::kField,    Line::kField,
    Line::kField,  Line::kField,  Line::kBlank,  Line::kDashes, Line::kMadeAt,   Line::kDashes,
};

static_assert(std::count(kLines.begin(), kLines.end(), Line::kField) == kFieldCount,
              "one field line for each field");

// A saved form's name: a base name of this many characters, then this
// extension.
inline constexpr std::size_t kBaseNameLength = 8;
inline constexpr char kFormExtension[] = ".DON";
// A form its directory would not take is kept in the door directory under
// this prefix and a form's name ("UNSAVED-Vries__1.DON").
inline constexpr char kUnsavedFormPrefix[] = "UNSAVED-";

}  // namespace form_layout
