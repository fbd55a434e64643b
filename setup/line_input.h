// Line input for the setup answers: echoed at the cursor in the current
// colour, edited with the usual keys, ended with Enter.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos/pstr.h"

// Reads one line of at most `capacity` characters; further characters are
// dropped without an echo. Ends with the cursor at the start of the next row.
std::string ReadLineInput(std::size_t capacity);

template <std::size_t N>
void ReadLineInto(PStr<N>& field) {
  field = ReadLineInput(N);
}
