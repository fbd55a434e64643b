// STUB: replaced by the real implementation.
#include "door/questionnaire.h"
DonorFormRecord DonorForm;
void DonorQuestionnaire() {}
void WriteExitInfo() {}
