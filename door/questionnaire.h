// The donor questionnaire and the EXITINFO.BBS write-back.
#pragma once

#include "platform/pstr.h"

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

void DonorQuestionnaire();
void WriteExitInfo();
