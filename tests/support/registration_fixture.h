// A known caller ready to register: form and netmail directories in the
// scratch directory, the configuration pointing at them (2:280/1), and the
// session fields the form file and the netmail are made from.
#pragma once

#include <filesystem>

#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"

class RegistrationFixture : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    forms_ = dir_.path() / "forms";
    netmail_ = dir_.path() / "netmail";
    std::filesystem::create_directory(forms_);
    std::filesystem::create_directory(netmail_);
    InitKVDoor();
    CallerInfo.LocalMode = true;
    CallerInfo.AnsiGraphics = true;
    CallerInfo.TimeLeft = 60;
    CallerInfo.SysopName = "Jan de Vries";
    CallerInfo.BbsName = "DE VERLICHTE PIXEL BBS";
    CallerInfo.LastName = "Jansen";
    CallerInfo.StartTime = "21:07:45";
    CallerInfo.StartDate = "12-20-26";
    CallerInfo.ExitInfo.SetText(exitinfo::kName, exitinfo::kNameCapacity, "Piet Jansen");
    ::Setup = DoorSetup{};
    ::Setup.FormDir = forms_.string() + "/";
    ::Setup.NetmailDir = netmail_.string() + "/";
    SetAddress("2", "280", "1");
    DonorForm = DonorFormRecord{};
  }

  // Empty form and netmail directories again, for the next case of a table.
  void EmptyFormAndNetmailDirs() {
    std::filesystem::remove_all(forms_);
    std::filesystem::remove_all(netmail_);
    std::filesystem::create_directory(forms_);
    std::filesystem::create_directory(netmail_);
  }

  void SetAddress(const char* zone, const char* net, const char* node) {
    ::Setup.AddrZone = zone;
    ::Setup.AddrNet = net;
    ::Setup.AddrNode = node;
  }

  std::filesystem::path forms_;
  std::filesystem::path netmail_;
};
