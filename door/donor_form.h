// The registration form file and its unique name.
#pragma once

#include "platform/pstr.h"

extern PStr<8> FormBaseName;

void WriteDonorForm();
void NameDonorForm();
