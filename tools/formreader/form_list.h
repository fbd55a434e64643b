// The list of registrations as vorn-forms prints it: a table for people or
// CSV (RFC 4180, UTF-8) for spreadsheets, one row per form.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/formreader/form_reader.h"

// The column headings, in order.
const std::vector<std::string>& FormListHeadings();

// One row's cells as UTF-8; control characters are kept as they are.
std::vector<std::string> FormListCells(const Registration& registration);

// Code page 437 text as UTF-8. With `glyphs`, control characters become the
// symbols a PC screen shows for them, so nothing reaches a terminal as a
// control code; otherwise they are kept.
std::string Cp437TextToUtf8(std::string_view text, bool glyphs);

// A name from the file system, safe to print on a terminal: control
// characters (C0, DEL, and C1 in UTF-8, such as C2 9B, a CSI) and bytes that
// are not strict UTF-8 (overlong forms and surrogates included) as \xNN, one
// for each byte.
std::string PrintableName(std::string_view name);

// One CSV field: quoted when it holds a comma, a quote, CR or LF (quotes
// doubled); a text a spreadsheet would take for a formula gets a leading "'".
std::string CsvField(std::string_view text);

// What becomes of control characters in the answers and the file names:
// kept as data (CSV into a file or a pipe), or shown as the PC's symbols and
// \xNN (anything a terminal shows), so none reaches a terminal as a code.
enum class ControlCharacters { kKept, kShown };

// The header row and one row per registration, each ended by CR LF.
std::string FormListCsv(const std::vector<Registration>& registrations,
                        ControlCharacters controls = ControlCharacters::kKept);
// Columns padded to their widest cell, two spaces apart, under a heading and
// a rule; lines ended by LF.
std::string FormListTable(const std::vector<Registration>& registrations);
// The same written to `out` a row at a time, so that a long list is never
// held whole (the table's widths are found in a pass of their own).
void WriteFormListCsv(std::ostream& out, const std::vector<Registration>& registrations,
                      ControlCharacters controls = ControlCharacters::kKept);
void WriteFormListTable(std::ostream& out, const std::vector<Registration>& registrations);
