// What packages write where they know no telephone number or town: left
// out, so that no form says "Telefoon Voice : 00-0000-000" of a caller
// whose number nobody knows. The files as each package's writer lays them
// out, line for line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/dropconv/drop_convert.h"

namespace {

using testing_support::Join;

// Magicka 0.9 (its door.sys writer, CR LF): the zeros on both telephone lines.
std::vector<std::string> MagickaDoorSys() {
  return {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Jan Jansen", "Utrecht", "00-0000-0000",
          "00-0000-0000", "SECRET", "10", "3", "01-01-1971", "3600", "60", "GR", "25", "N", "", "", "", "2", "",
          "0", "0", "0", "99999", "01-01-1971", "", "", "piet", "jan", "none", "Y", "N", "Y", "7", "0",
          "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0"};
}

// Talisman (its Linux door launcher): the same zeros, 999 minutes.
std::vector<std::string> TalismanDoorSys() {
  return {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Jan Jansen", "Amsterdam", "00-0000-0000",
          "00-0000-0000", "SECRET", "10", "3", "01-01-1971", "3600", "999", "GR", "25", "N", "", "", "", "2", "",
          "0", "0", "0", "99999", "01-01-1971", "", "", "Piet Sysop", "jan", "none", "Y", "N", "Y", "7", "0",
          "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0"};
}

// ENiGMA½: a made-up number on both lines, "Anywhere" for a caller who gave
// no town.
std::vector<std::string> EnigmaDoorSys(const std::string& town) {
  return {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "Kees de Vries", town, "123-456-7890",
          "123-456-7890", "NOPE", "30", "5", "01/04/27", "15360", "256", "GR", "25", "N", "1,2,3,4,5,6,7", "1",
          "01/01/99", "3", "Z", "0", "0", "0", "999999", "07/14/71", "X:\\MAIN\\", "X:\\GEN\\", "piet", "kees",
          "00:05", "Y", "Y", "Y", "7", "256", "07/07/90", "20:00", "20:00", "9999", "0", "0", "0", "None", "0", "0"};
}

std::vector<std::string> With(std::vector<std::string> lines, std::size_t line, const std::string& text) {
  lines[line - 1] = text;
  return lines;
}

struct Row {
  const char* what;
  std::vector<std::string> lines;
  std::optional<std::string> town;
  std::optional<std::string> voice_phone;
  std::optional<std::string> data_phone;
};

std::optional<std::string> Field(const dropconv::Fields& fields, const char* name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

TEST(DropPlaceholders, ThePackagesMadeUpTelephonesAndTownsAreLeftOut) {
  const Row rows[] = {
      {"Magicka", MagickaDoorSys(), "Utrecht", std::nullopt, std::nullopt},
      {"Talisman", TalismanDoorSys(), "Amsterdam", std::nullopt, std::nullopt},
      {"ENiGMA, a caller with a town", EnigmaDoorSys("Rotterdam"), "Rotterdam", std::nullopt, std::nullopt},
      {"ENiGMA, a caller without one", EnigmaDoorSys("Anywhere"), std::nullopt, std::nullopt, std::nullopt},
      {"zeros without separators", With(MagickaDoorSys(), 12, "0000000000"), "Utrecht", std::nullopt,
       std::nullopt},
      {"the zeros of 000-000-0000", With(MagickaDoorSys(), 13, "000-000-0000"), "Utrecht", std::nullopt,
       std::nullopt},
      // WWIV writes the caller's name on the data telephone's line.
      {"a name for a number", With(MagickaDoorSys(), 13, "Jan Jansen"), "Utrecht", std::nullopt, std::nullopt},
      {"N/A", With(MagickaDoorSys(), 12, "N/A"), "Utrecht", std::nullopt, std::nullopt},
      // Real numbers stay, zeros inside them too.
      {"a real number", With(With(MagickaDoorSys(), 12, "030-1234567"), 13, "+31 20 000 0001"), "Utrecht",
       "030-1234567", "+31 20 000 0001"},
      {"a town named like a placeholder but longer", With(EnigmaDoorSys(""), 11, "Anywhere Else"), "Anywhere Else",
       std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const dropconv::Parsed parsed =
        dropconv::ParseSource({dropconv::Kind::kDoorSys, "door.sys", Join(row.lines, "\r\n"), {}});
    ASSERT_FALSE(parsed.problem) << dropconv::ProblemText(*parsed.problem);
    EXPECT_EQ(Field(parsed.fields, "location"), row.town);
    EXPECT_EQ(Field(parsed.fields, "voice-phone"), row.voice_phone);
    EXPECT_EQ(Field(parsed.fields, "data-phone"), row.data_phone);
  }
}

// Talisman's door32.sys and door.sys of one call: the form gets no telephone.
TEST(DropPlaceholders, TalismansCallReachesTheDoorWithoutATelephone) {
  const std::string door32 = Join({"2", "5", "38400", "Talisman v0.45-3f2a1b", "2", "Jan Jansen", "jan", "10", "60",
                                   "1", "1"},
                                  "\r\n");
  auto converted = dropconv::Convert(
      {{dropconv::Kind::kDoor32, "door32.sys", door32, {}},
       {dropconv::Kind::kDoorSys, "door.sys", Join(TalismanDoorSys(), "\r\n"), {}}},
      {});
  ASSERT_TRUE(std::holds_alternative<dropconv::Conversion>(converted))
      << dropconv::ProblemText(std::get<dropconv::Problem>(converted));
  const ExitInfoRecord& record = std::get<dropconv::Conversion>(converted).exitinfo;
  EXPECT_EQ(record.Text(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity), "");
  EXPECT_EQ(record.Text(exitinfo::kDataPhone, exitinfo::kPhoneCapacity), "");
  EXPECT_EQ(record.Text(exitinfo::kLocation, exitinfo::kLocationCapacity), "Amsterdam");
}

}  // namespace
