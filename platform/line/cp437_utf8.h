// The translation on a UTF-8 caller's line: the door's code page 437 goes
// out as UTF-8 with control characters and escape sequences untouched, and
// the caller's UTF-8 comes in as code page 437. Pure: bytes in, bytes out.
// A form feed goes out as it is: an ANSI caller's clear is sent after it as
// on every line, a plain caller gets the form feed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/cp437.h"

// Appends one byte of the door's output as it goes to a UTF-8 terminal. A
// byte's wire form depends on nothing before it: a byte below 80h (ESC, a
// control, an escape sequence's own) goes as it is, one above is its glyph.
void Utf8EncodeCp437(std::uint8_t byte, std::string& out);
// As Utf8EncodeCp437 for each of `count` bytes in turn, taking each while
// `out` is shorter than `limit`; returns how many were taken.
std::size_t Utf8EncodeCp437Bytes(const std::uint8_t* data, std::size_t count, std::string& out,
                                 std::size_t limit);

// Takes one byte from a UTF-8 terminal; appends the code page 437 byte when
// it completes a character. A character without a glyph, or whose glyph is
// that of a control code, comes as its own UTF-8 bytes (all above 7Fh), for
// the door's key reader to take whole: as one key that types nothing, or
// as an accent for the letter before it. An invalid sequence (Utf8Decoder)
// gives nothing: an overlong NUL or ESC never reaches the door as one.
void Utf8DecodeToCp437(Utf8Decoder& decoder, std::uint8_t byte, std::string& out);
