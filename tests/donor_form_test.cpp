#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "platform/process/program_end.h"
#include "session/caller_info.h"
#include "support/door_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class DonorFormFile : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    forms_ = dir_.path() / "forms";
    fs::create_directory(forms_);
    ::Setup = DoorSetup{};
    ::Setup.FormDir = forms_.string() + "/";
    CallerInfo.BbsName = "DE VERLICHTE PIXEL BBS";
    CallerInfo.LastName = "Jansen";
    CallerInfo.StartTime = "21:07:45";
    CallerInfo.StartDate = "12-20-26";
    DonorForm = DonorFormRecord{};
    DonorForm.Naam = "Piet Jansen";
    DonorForm.Adres = "Dorpsstraat 1";
    DonorForm.Postcode = "1234 AB";
    DonorForm.Woonplaats = "Lutjebroek";
    DonorForm.TelefoonVoice = "0228-123456";
    DonorForm.Cash = "f 25";
    DonorForm.ViaGiro = "N";
    DonorForm.Gironummer = "";
    DonorForm.Girotel = "N";
    DonorForm.ViaBank = "J";
    DonorForm.Banknummer = "12.34.56.789";
    DonorForm.Telebankieren = "J";
    DonorForm.Bedrag = "25 gulden";
  }

  // Saves the form as the questionnaire does; the exit code of the run.
  int Save() {
    return Run([] {
      WriteDonorForm();
      NameDonorForm();
    });
  }

  fs::path forms_;
};

TEST_F(DonorFormFile, WritesTheTwentyFourLinesExactly) {
  ASSERT_EQ(Save(), 0);
  const std::string dashes(71, '-');
  const std::string expected =
      "\r\n" + dashes + "\r\n" +
      "                         Aanmelding als donateur\r\n" + dashes + "\r\n" +
      "                   Tijd :21:07:45  -  Datum :12-20-26\r\n"
      "\r\n"
      " Naam               : Piet Jansen\r\n"
      " Adres              : Dorpsstraat 1\r\n"
      " Postcode           : 1234 AB\r\n"
      " Woonplaats         : Lutjebroek\r\n"
      " Telefoon Voice     : 0228-123456\r\n"
      "\r\n"
      " Cash aan de Sysop  : f 25\r\n"
      " Via de Giro   J/N  : N\r\n"
      " Gironummer         : \r\n"
      " Girotel       J/N  : N\r\n"
      " Via de Bank   J/N  : J\r\n"
      " Banknummer         : 12.34.56.789\r\n"
      " Telebankieren J/N  : J\r\n"
      " Bedrag overgemaakt : 25 gulden\r\n"
      "\r\n" +
      dashes + "\r\n" + " Dit formulier is gemaakt op : DE VERLICHTE PIXEL BBS door Dozuvura V" + testing_support::kRelease + "\r\n" + dashes +
      "\r\n";
  EXPECT_EQ(ReadFileBytes(forms_ / "Jansen_1.DON"), expected);
  EXPECT_EQ(Names(forms_), std::set<std::string>{"Jansen_1.DON"});
  EXPECT_EQ(FormBaseName.Str(), "Jansen_1");
}

TEST_F(DonorFormFile, LeftoverTemporaryFilesAreNeverReused) {
  // A temporary file left by a door that died is another door's, not ours.
  WriteFileBytes(forms_ / "Tarv0000.TMP", "left over");
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(ReadFileBytes(forms_ / "Tarv0000.TMP"), "left over");
  EXPECT_EQ(Names(forms_), (std::set<std::string>{"Jansen_1.DON", "Tarv0000.TMP"}));
}

TEST_F(DonorFormFile, MissingFormDirIsARunTimeError) {
  ::Setup.FormDir = (dir_.path() / "nowhere").string() + "/";
  EXPECT_EQ(Save(), 3);
}

struct NameCase {
  const char* what;
  std::string last_name;
  std::vector<std::string> existing;
  std::string expected;
};

std::vector<std::string> Numbered(const std::string& prefix, int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) {
    std::string digits = std::to_string(n);
    names.push_back(prefix.substr(0, 8 - digits.size()) + digits + ".DON");
  }
  return names;
}

std::vector<std::string> Lowered(std::vector<std::string> names) {
  for (std::string& name : names) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return names;
}

TEST_F(DonorFormFile, ChoosesTheFirstFreeName) {
  std::vector<std::string> all_of_them = Numbered("Jansen__", 1, 99);
  const NameCase cases[] = {
      {"one word", "Jansen", {}, "Jansen_1"},
      {"van", "van Dijk", {}, "Dijk___1"},
      {"van der", "van der Berg", {}, "Berg___1"},
      {"three spaces keep the last two words", "de la van Tol", {}, "van_Tol1"},
      {"empty", "", {}, "_______1"},
      {"seven characters", "Jansens", {}, "Jansens1"},
      {"eight characters", "Janssens", {}, "Janssen1"},
      {"ten characters", "Vandenberg", {}, "Vandenb1"},
      {"a gap at 2", "Jansen", {"Jansen_1.DON", "Jansen_3.DON"}, "Jansen_2"},
      {"another case is the same name", "Jansen", {"JANSEN_1.don"}, "Jansen_2"},
      // Skipped as taken, not tried: as many lost claims would end the door.
      {"a hundred taken in another case", "Jansen", Lowered(Numbered("Jansen__", 1, 100)), "Janse101"},
      {"all nine taken", "Jansen", Numbered("Jansen__", 1, 9), "Jansen10"},
      {"all two-digit ones taken", "Jansen", all_of_them, "Janse100"},
      {"hostile path", "../../x", {}, "______x1"},
      {"backslash", "a\\b", {}, "a_b____1"},
      {"apostrophe", "O'Neil", {}, "O_Neil_1"},
      {"code page 437 letter", "M\x81ller", {}, "M_ller_1"},
      {"wildcards", "J*ns?n", {}, "J_ns_n_1"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(forms_);
    fs::create_directory(forms_);
    for (const std::string& name : c.existing) WriteFileBytes(forms_ / name, "earlier form");
    CallerInfo.LastName = c.last_name;
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(FormBaseName.Str(), c.expected);
    std::set<std::string> expected_names(c.existing.begin(), c.existing.end());
    expected_names.insert(c.expected + ".DON");
    EXPECT_EQ(Names(forms_), expected_names);
    for (const std::string& name : c.existing) EXPECT_EQ(ReadFileBytes(forms_ / name), "earlier form");
    // Nothing reached outside the form directory.
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"forms"});
  }
}

TEST_F(DonorFormFile, AReadOnlyFormCountsAsTaken) {
  WriteFileBytes(forms_ / "Jansen_1.DON", "earlier form");
  ::chmod((forms_ / "Jansen_1.DON").c_str(), 0444);
  ASSERT_EQ(Save(), 0);
  EXPECT_EQ(FormBaseName.Str(), "Jansen_2");
  EXPECT_EQ(ReadFileBytes(forms_ / "Jansen_1.DON"), "earlier form");
}

TEST(FormCandidateName, KeepsEightCharacters) {
  EXPECT_EQ(FormCandidateName("Jansen", 9), "Jansen_9");
  EXPECT_EQ(FormCandidateName("Jansen", 10), "Jansen10");
  EXPECT_EQ(FormCandidateName("Jansen", 123), "Janse123");
  EXPECT_EQ(FormCandidateName("", 1234567), "_1234567");
}

}  // namespace
