// The donor questionnaire and the EXITINFO.BBS write-back.
#pragma once

#include "platform/dos/pstr.h"

// The form as the caller filled it in, field by field in the form file's
// order; a longer answer keeps the first characters that fit.
struct DonorFormRecord {
  PStr<50> Naam;
  PStr<50> Adres;
  PStr<7> Postcode;
  PStr<25> Woonplaats;
  PStr<11> TelefoonVoice;
  PStr<4> Cash;
  PStr<25> ViaGiro;
  PStr<11> Gironummer;
  PStr<25> Girotel;
  PStr<10> ViaBank;
  PStr<25> Banknummer;
  PStr<25> Telebankieren;
  PStr<25> Bedrag;
};

extern DonorFormRecord DonorForm;

// Asks, takes the form, confirms, then saves and announces it; ends the
// program with exit code 0 when the caller declines.
void DonorQuestionnaire();
// Writes CallerInfo.ExitInfo back as the first record of its file.
void WriteExitInfo();
