// STUB: replaced by the real implementation.
#include "door/donor_form.h"
PStr<8> FormBaseName;
void WriteDonorForm() {}
void NameDonorForm() {}
