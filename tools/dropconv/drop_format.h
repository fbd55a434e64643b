// One drop-file format: which files are of it, whether a call can rest on
// it alone, and its reader. Each format lives in a file of its own
// (tools/dropconv/drop_<format>.cpp: its layout, its reader, what it gives and what
// it cannot), beside its table tests; drop_formats.cpp lists them in the
// order of preference, the one ranking every rule of a call's files uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dropconv/drop_convert.h"

namespace dropconv {

// What a reader may need besides the file: the clock, for a format that
// states a moment (BBSDEV.DRP's logoff time).
struct ReadContext {
  std::int64_t now_s = 0;  // seconds since 1970, UTC
};

struct DropFormat {
  Kind kind = Kind::kDoor32;
  const char* title = "";  // as the sysop knows it: "DOOR32.SYS"
  // Names the caller and the time left, so that a call may rest on it alone.
  bool user_file = false;
  // Whether a file of this name (in upper case) and size is of this format.
  bool (*names)(const std::string& upper_name, std::size_t size) = nullptr;
  void (*read)(const Source& source, const ReadContext& context, Parsed& parsed) = nullptr;
};

// Every format, most preferred first: of two files of one call that give a
// field, the earlier one's counts.
const std::vector<DropFormat>& DropFormats();
const DropFormat& FormatOf(Kind kind);
// The place in the order of preference, 0 first.
std::size_t Rank(Kind kind);

// A file read with the clock the context gives (ParseSource alone reads the
// system clock).
Parsed ParseSource(const Source& source, const ReadContext& context);
std::int64_t SystemNowSeconds();

// The formats, one file each.
extern const DropFormat kBbsDevFormat;
extern const DropFormat kDoor32Format;
extern const DropFormat kDoorSysFormat;
extern const DropFormat kDorinfoFormat;
extern const DropFormat kChainFormat;
extern const DropFormat kFullExitInfoFormat;
extern const DropFormat kShortExitInfoFormat;

}  // namespace dropconv
