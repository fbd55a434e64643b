// The list of registrations: forms written by the door's own form writer,
// read back field by field; strays in the form directory; the CSV and the
// table; and the built vorn-forms on real directories.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"
#include "shared/setup_record.h"
#include "support/door_fixture.h"
#include "support/test_support.h"
#include "tools/formreader/form_list.h"
#include "tools/formreader/form_reader.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Fields = std::array<std::string, form_layout::kFieldCount>;

void SetField(DonorFormRecord& form, std::size_t field, const std::string& value) {
  switch (field) {
    case form_layout::kNaam: form.Naam = value; break;
    case form_layout::kAdres: form.Adres = value; break;
    case form_layout::kPostcode: form.Postcode = value; break;
    case form_layout::kWoonplaats: form.Woonplaats = value; break;
    case form_layout::kTelefoonVoice: form.TelefoonVoice = value; break;
    case form_layout::kCash: form.Cash = value; break;
    case form_layout::kViaGiro: form.ViaGiro = value; break;
    case form_layout::kGironummer: form.Gironummer = value; break;
    case form_layout::kGirotel: form.Girotel = value; break;
    case form_layout::kViaBank: form.ViaBank = value; break;
    case form_layout::kBanknummer: form.Banknummer = value; break;
    case form_layout::kTelebankieren: form.Telebankieren = value; break;
    case form_layout::kBedrag: form.Bedrag = value; break;
  }
}

// One registration as the door saves it.
struct Caller {
  std::string last_name = "Jansen";
  std::string start_time = "21:07:45";
  std::string start_date = "12-20-26";
  std::string bbs_name = "DE VERLICHTE PIXEL BBS";
  Fields fields = {"Piet Jansen", "Dorpsstraat 1", "1234 AB", "Lutjebroek", "0228-123456", "25",
                   "N",           "",              "N",       "J",          "12.34.56.789", "J",
                   "25 gulden"};
};

// Every field of the form, between the date and the form's name.
constexpr char kCsvHeader[] =
    "Date,Name,Address,Postcode,Town,Telephone,Cash,Giro,Giro number,Girotel,Bank,Bank number,Telebanking,"
    "Amount,Form\r\n";

void SetMtime(const fs::path& path, int year, int month, int day, int hour = 12) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// Saves forms with the door's own writer and names, into a directory.
class FormWriter : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    forms_ = dir_.path() / "forms";
    fs::create_directory(forms_);
  }

  // The saved form's file name.
  std::string Save(const Caller& caller, const fs::path& dir) {
    ::Setup = DoorSetup{};
    ::Setup.FormDir = dir.string() + "/";
    CallerInfo.LastName = caller.last_name;
    CallerInfo.StartTime = caller.start_time;
    CallerInfo.StartDate = caller.start_date;
    CallerInfo.BbsName = caller.bbs_name;
    DonorForm = DonorFormRecord{};
    for (std::size_t i = 0; i < caller.fields.size(); ++i) SetField(DonorForm, i, caller.fields[i]);
    EXPECT_EQ(Run([] {
                WriteDonorForm();
                NameDonorForm();
              }),
              0);
    return FormBaseName.Str() + ".DON";
  }
  std::string Save(const Caller& caller) { return Save(caller, forms_); }

  fs::path forms_;
};

Caller Payment(bool cash, bool giro, bool bank) {
  Caller caller;
  caller.fields[form_layout::kCash] = cash ? "f 25" : "";
  caller.fields[form_layout::kViaGiro] = giro ? "J" : "N";
  caller.fields[form_layout::kGironummer] = giro ? "1234567" : "";
  caller.fields[form_layout::kGirotel] = giro ? "J" : "N";
  caller.fields[form_layout::kViaBank] = bank ? "J" : "N";
  caller.fields[form_layout::kBanknummer] = bank ? "12.34.56.789" : "";
  caller.fields[form_layout::kTelebankieren] = bank ? "J" : "N";
  caller.fields[form_layout::kBedrag] = (giro || bank) ? "25 gulden" : "";
  return caller;
}

TEST_F(FormWriter, ReadsBackEveryFieldTheDoorWrote) {
  struct Case {
    std::string what;
    Caller caller;
  };
  std::vector<Case> cases;
  cases.push_back({"an ordinary caller", Caller{}});
  {
    Caller longest;
    longest.last_name = "Vandenberghe-Oosterhuis";
    longest.bbs_name = std::string(60, 'B');
    longest.fields = {std::string(50, 'N'), std::string(50, 'A'), "1234 AB", std::string(25, 'W'),
                      "06-12345678", "1234", std::string(25, 'g'), "12345678901", std::string(25, 't'),
                      std::string(10, 'b'), std::string(25, '9'), std::string(25, 'x'), std::string(25, '8')};
    cases.push_back({"every field at its longest", longest});
  }
  {
    Caller letters;
    letters.last_name = "M\x81ller";
    letters.fields[form_layout::kNaam] = "J\x81rgen M\x81ller";
    letters.fields[form_layout::kAdres] = "Caf\x82straat 3 \xAB";
    letters.fields[form_layout::kWoonplaats] = "Gro\xE1 B\x84rnau";
    letters.fields[form_layout::kBedrag] = "f 12\xAB \x9B";
    cases.push_back({"code page 437 letters", letters});
  }
  {
    Caller empty;
    empty.last_name = "";
    empty.bbs_name = "";
    for (std::string& field : empty.fields) field.clear();
    cases.push_back({"every field empty", empty});
  }
  {
    Caller tricky;
    tricky.fields[form_layout::kAdres] = " Postcode           : 9999 ZZ";
    tricky.fields[form_layout::kBedrag] = "25 : 30  ";
    tricky.fields[form_layout::kNaam] = "Piet\nJansen";
    tricky.fields[form_layout::kWoonplaats] = "Lutje\rbroek";
    tricky.bbs_name = "De door Dozuvura V BBS";
    cases.push_back({"labels, colons, spaces and line breaks inside values", tricky});
  }
  for (int combination = 0; combination < 8; ++combination) {
    const bool cash = combination & 1;
    const bool giro = combination & 2;
    const bool bank = combination & 4;
    cases.push_back({std::string("payment:") + (cash ? " cash" : "") + (giro ? " giro" : "") + (bank ? " bank" : ""),
                     Payment(cash, giro, bank)});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(forms_);
    fs::create_directory(forms_);
    const std::string name = Save(c.caller);
    EXPECT_EQ(ClassifyName(name), NameKind::kForm) << name;
    FormParse parse = ParseForm(ReadFileBytes(forms_ / name));
    ASSERT_TRUE(parse.form) << parse.problem;
    EXPECT_EQ(parse.form->fields, c.caller.fields);
    EXPECT_EQ(parse.form->start_time, c.caller.start_time);
    EXPECT_EQ(parse.form->start_date, c.caller.start_date);
    EXPECT_EQ(parse.form->bbs_name, c.caller.bbs_name);
    EXPECT_EQ(parse.form->release, testing_support::kRelease);
  }
}

TEST(FormText, CodePage437BecomesUtf8) {
  struct Case {
    std::string cp437;
    std::string kept;    // for CSV
    std::string glyphs;  // for a terminal
  };
  const Case cases[] = {
      {"J\x81rgen M\x81ller", "Jürgen Müller", "Jürgen Müller"},
      {"Gro\xE1 B\x84rnau", "Groß Bärnau", "Groß Bärnau"},
      {"f 12\xAB \x9B", "f 12½ ¢", "f 12½ ¢"},
      {"\xC9\xCD\xBB", "╔═╗", "╔═╗"},
      {"Piet\nJansen", "Piet\nJansen", "Piet◙Jansen"},
      {"a\rb\x1B[2J", "a\rb\x1B[2J", "a♪b←[2J"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437TextToUtf8(c.cp437, false), c.kept);
    EXPECT_EQ(Cp437TextToUtf8(c.cp437, true), c.glyphs);
  }
}

// The text of a genuine form, to edit.
class FormEdits : public FormWriter {
 protected:
  std::string Genuine() { return ReadFileBytes(forms_ / Save(Caller{})); }
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string AllReplaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The first `lines` lines, each with its CR LF.
std::string FirstLines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

TEST_F(FormEdits, TruncatedAndEditedFormsAreNotForms) {
  const std::string form = Genuine();
  ASSERT_TRUE(ParseForm(form).form);
  struct Case {
    std::string what;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"cut after line 12", FirstLines(form, 12), "truncated: ends after line 12"},
      {"cut inside line 9", FirstLines(form, 8) + " Postc", "truncated: ends in line 9"},
      {"last line end missing", form.substr(0, form.size() - 2), "truncated: ends in line 24"},
      {"line feeds only", AllReplaced(form, "\r\n", "\n"), "line 1 is not ended by CR LF"},
      {"a label renamed", Replace(form, " Banknummer         :", " Bankrekening       :"),
       "line 18 is not labelled \"Banknummer\""},
      {"the labels' spacing changed", Replace(form, " Via de Giro   J/N  : ", " Via de Giro J/N : "),
       "line 14 is not labelled \"Via de Giro J/N\""},
      {"a blank line removed", Replace(form, "0228-123456\r\n\r\n", "0228-123456\r\n"), "line 12 should be empty"},
      {"a line added at the end", form + "Opmerking\r\n", "has more than 24 lines"},
      {"an end-of-file mark added", form + "\x1A", "has more than 24 lines"},
      {"dashes shortened", Replace(form, "\r\n-", "\r\n"), "line 2 should be a line of dashes"},
      {"another title", Replace(form, "Aanmelding", "Opzegging"), "line 3 is not the form's title"},
      {"an hour out of range", Replace(form, "Tijd :21:07:45", "Tijd :24:07:45"),
       "line 5 holds no valid time and date"},
      {"a month out of range", Replace(form, "Datum :12-20-26", "Datum :13-20-26"),
       "line 5 holds no valid time and date"},
      {"a four-digit year", Replace(form, "Datum :12-20-26", "Datum :12-20-2026"),
       "line 5 holds no valid time and date"},
      {"no date label", Replace(form, "  -  Datum :", " "), "line 5 is not the time and date line"},
      {"no maker", Replace(form, " door Dozuvura V", " "), "line 23 does not say where and by what the form was made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FormParse parse = ParseForm(c.text);
    EXPECT_FALSE(parse.form);
    EXPECT_EQ(parse.problem, c.problem);
  }
}

TEST_F(FormEdits, AChangedValueIsStillAForm) {
  // A sysop who corrects a bank number keeps a form.
  const FormParse parse = ParseForm(Replace(Genuine(), "12.34.56.789", "98.76.54.321"));
  ASSERT_TRUE(parse.form) << parse.problem;
  EXPECT_EQ(parse.form->fields[form_layout::kBanknummer], "98.76.54.321");
}

TEST(FormStamp, TheTwoDigitYearIsTheLatestUpToAYearAfterTheFilesYear) {
  struct Case {
    std::string date;
    int near_year;
    int year;
  };
  const Case cases[] = {
      {"12-20-26", 2026, 2026}, {"12-31-99", 2000, 1999}, {"01-01-00", 1999, 2000},
      {"06-01-80", 2026, 1980}, {"06-01-75", 2026, 1975}, {"12-31-27", 2026, 2027},
      {"01-01-28", 2026, 1928}, {"03-04-94", 1994, 1994}, {"12-31-99", 2099, 2099},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    FormContents form;
    form.start_time = "21:07:45";
    form.start_date = c.date;
    const std::optional<FormStamp> stamp = ReadFormStamp(form, c.near_year);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->year, c.year);
  }
  FormContents form;
  form.start_time = "21:07:45";
  form.start_date = "12-20-26";
  EXPECT_EQ(FormStampText(*ReadFormStamp(form, 2026)), "2026-12-20 21:07:45");
}

TEST(FormNames, OnlyTheDoorsNamesAreForms) {
  const std::map<std::string, NameKind> cases = {
      {"Jansen_1.DON", NameKind::kForm},  {"JANSEN_1.don", NameKind::kForm},  {"Jansen10.DON", NameKind::kForm},
      {"Janse100.DON", NameKind::kForm},  {"_______1.DON", NameKind::kForm},  {"van_Tol1.DON", NameKind::kForm},
      {"Jansen_0.DON", NameKind::kOther}, {"Jansen_.DON", NameKind::kOther},  {"Jansen__1.DON", NameKind::kOther},
      {"Jansen_x.DON", NameKind::kOther}, {"Tarv.DON", NameKind::kOther},     {"notes.txt", NameKind::kOther},
      {"Jansen_1.DON.bak", NameKind::kOther}, {"a.b.c__1.DON", NameKind::kOther}, {"Jan en_1.DON", NameKind::kOther},
      {"Jansen_1", NameKind::kOther},     {"Tarv0000.TMP", NameKind::kTemporary}, {"Jansen_1.tmp", NameKind::kTemporary},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ClassifyName(name), kind) << name;
}

TEST(FormCsv, FieldsAreQuotedAsRfc4180Says) {
  const std::pair<std::string, std::string> cases[] = {
      {"Lutjebroek", "Lutjebroek"},
      {"", ""},
      {"Dorpsstraat 1, achterom", "\"Dorpsstraat 1, achterom\""},
      {"de \"Pixel\"", "\"de \"\"Pixel\"\"\""},
      {"\"", "\"\"\"\""},
      {"twee\r\nregels", "\"twee\r\nregels\""},
      {"twee\nregels", "\"twee\nregels\""},
      {"twee\rregels", "\"twee\rregels\""},
      {"Müller", "Müller"},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"+31 20 1234567", "'+31 20 1234567"},
      {"-2+3", "'-2+3"},
      {"\tx", "'\tx"},
      {"-25", "-25"},
      {"+25,50", "\"+25,50\""},
      {"-", "'-"},
      {"0228-123456", "0228-123456"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

// Two registrations whose answers need quoting, and their CSV and table.
class FormListing : public FormWriter {
 protected:
  void SaveTwo() {
    Caller first;
    first.last_name = "de Vries";
    first.start_date = "11-02-26";
    first.fields[form_layout::kNaam] = "Jan de Vries";
    first.fields[form_layout::kAdres] = "Citro\x89nstraat 5";
    first.fields[form_layout::kWoonplaats] = "Den Haag, Centrum";
    first.fields[form_layout::kBedrag] = "f 10,-";
    Caller second;
    second.last_name = "M\x81ller";
    second.start_date = "12-20-26";
    second.fields[form_layout::kNaam] = "J\x81rgen \"Jup\" M\x81ller";
    second.fields[form_layout::kWoonplaats] = "Gro\xE1";
    second.fields[form_layout::kBanknummer] = "=1+1";
    EXPECT_EQ(Save(second), "M_ller_1.DON");
    EXPECT_EQ(Save(first), "Vries__1.DON");
    SetMtime(forms_ / "M_ller_1.DON", 2026, 12, 20, 22);
    SetMtime(forms_ / "Vries__1.DON", 2026, 11, 2, 22);
  }
};

const std::string kTwoAsCsv = std::string(kCsvHeader) +
    "2026-11-02 21:07:45,Jan de Vries,Citroënstraat 5,1234 AB,\"Den Haag, Centrum\",0228-123456,25,N,,N,J,"
    "12.34.56.789,J,\"f 10,-\",Vries__1.DON\r\n"
    "2026-12-20 21:07:45,\"Jürgen \"\"Jup\"\" Müller\",Dorpsstraat 1,1234 AB,Groß,0228-123456,25,N,,N,J,'=1+1,J,"
    "25 gulden,M_ller_1.DON\r\n";

constexpr char kTwoAsTable[] =
    "Date                 Name                 Address          Postcode  Town               Telephone   "
    " Cash  Giro  Giro number  Girotel  Bank  Bank number   Telebanking  Amount     Form\n"
    "-------------------  -------------------  ---------------  --------  -----------------  ----------- "
    " ----  ----  -----------  -------  ----  ------------  -----------  ---------  ------------\n"
    "2026-11-02 21:07:45  Jan de Vries         Citroënstraat 5  1234 AB   Den Haag, Centrum  0228-123456 "
    " 25    N                  N        J     12.34.56.789  J            f 10,-     Vries__1.DON\n"
    "2026-12-20 21:07:45  Jürgen \"Jup\" Müller  Dorpsstraat 1    1234 AB   Groß               0228-12345"
    "6  25    N                  N        J     =1+1          J            25 gulden  M_ller_1.DON\n";

TEST_F(FormListing, CsvAndTableHoldTheSameRowsOldestFirst) {
  SaveTwo();
  const FormDirectory directory = ReadFormDirectory(forms_);
  ASSERT_TRUE(directory.readable);
  EXPECT_TRUE(directory.strays.empty());
  EXPECT_EQ(FormListCsv(directory.registrations), kTwoAsCsv);
  EXPECT_EQ(FormListTable(directory.registrations), kTwoAsTable);
}

TEST_F(FormListing, AnEmptyDirectoryGivesTheHeaderAlone) {
  const FormDirectory directory = ReadFormDirectory(forms_);
  ASSERT_TRUE(directory.readable);
  EXPECT_EQ(FormListCsv(directory.registrations),
            kCsvHeader);
  EXPECT_EQ(FormListTable(directory.registrations),
            "Date  Name  Address  Postcode  Town  Telephone  Cash  Giro  Giro number  Girotel  Bank  Bank number  "
            "Telebanking  Amount  Form\n"
            "----  ----  -------  --------  ----  ---------  ----  ----  -----------  -------  ----  -----------  "
            "-----------  ------  ----\n");
}

TEST_F(FormWriter, StraysAreNamedAndTheFormsStillListed) {
  Caller late;
  late.last_name = "Berg";
  late.start_date = "12-20-26";
  late.fields[form_layout::kNaam] = "Anna Berg";
  Caller early;
  early.last_name = "Dijk";
  early.start_date = "01-05-26";
  early.fields[form_layout::kNaam] = "Kees van Dijk";
  EXPECT_EQ(Save(late), "Berg___1.DON");
  EXPECT_EQ(Save(early), "Dijk___1.DON");
  // Two forms of one second: the file written first comes first.
  Caller same_a;
  same_a.last_name = "Zwart";
  same_a.start_date = "06-01-26";
  same_a.fields[form_layout::kNaam] = "written second";
  Caller same_b = same_a;
  same_b.last_name = "Aarts";
  same_b.fields[form_layout::kNaam] = "written first";
  EXPECT_EQ(Save(same_a), "Zwart__1.DON");
  EXPECT_EQ(Save(same_b), "Aarts__1.DON");
  SetMtime(forms_ / "Zwart__1.DON", 2026, 6, 2);
  SetMtime(forms_ / "Aarts__1.DON", 2026, 6, 1);

  const std::string genuine = ReadFileBytes(forms_ / "Berg___1.DON");
  WriteFileBytes(forms_ / "Kort___1.DON", genuine.substr(0, 500));
  WriteFileBytes(forms_ / "notes.txt", genuine);
  WriteFileBytes(forms_ / "Tarv0003.TMP", genuine);
  WriteFileBytes(forms_ / "Unix___1.DON", AllReplaced(genuine, "\r\n", "\n"));
  fs::create_directory(forms_ / "Oud____1.DON");
  fs::create_directory(forms_ / "archief");
  Save(Caller{}, forms_ / "archief");  // a form in a subdirectory is not listed

  const FormDirectory directory = ReadFormDirectory(forms_);
  ASSERT_TRUE(directory.readable);
  std::vector<std::string> names;
  for (const Registration& registration : directory.registrations) names.push_back(registration.file_name);
  EXPECT_EQ(names, (std::vector<std::string>{"Dijk___1.DON", "Aarts__1.DON", "Zwart__1.DON", "Berg___1.DON"}));
  std::vector<std::pair<std::string, std::string>> strays;
  for (const SkippedEntry& stray : directory.strays) strays.emplace_back(stray.name, stray.reason);
  EXPECT_EQ(strays, (std::vector<std::pair<std::string, std::string>>{
                        {"Kort___1.DON", "not a form of this door: truncated: ends in line 15"},
                        {"Oud____1.DON", "a directory, not a form"},
                        {"Tarv0003.TMP",
                         "a temporary file (a form still being written, or left by a door that was cut off)"},
                        {"Unix___1.DON", "not a form of this door: line 1 is not ended by CR LF"},
                        {"archief", "a directory, not a form"},
                        {"notes.txt", "not named as a form"},
                    }));
  EXPECT_TRUE(directory.unreadable.empty());
}

TEST(FormDirectoryRead, AMissingDirectoryIsAnError) {
  TempDir dir;
  const FormDirectory directory = ReadFormDirectory(dir.path() / "nowhere");
  EXPECT_FALSE(directory.readable);
  EXPECT_FALSE(directory.error.empty());
}

// The built program, with standard output and standard error apart.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class VornForms : public FormListing {
 protected:
  ToolRun Tool(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {"VORN_DIR="},
               const fs::path& in = {}) {
    const fs::path out_file = outputs_.path() / "out";
    const fs::path err_file = outputs_.path() / "err";
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$VF_OUT\" 2>\"$VF_ERR\"",
                                     testing_support::BuiltProgram("vorn-forms")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"VF_OUT=" + out_file.string(), "VF_ERR=" + err_file.string()};
    environment.insert(environment.end(), env.begin(), env.end());
    const testing_support::ProgramRun run =
        testing_support::RunProgramIn(in.empty() ? dir_.path() : in, argv, environment, "", false, 20);
    ToolRun result;
    result.exit_code = run.exit_code;
    result.out = ReadFileBytes(out_file);
    result.err = ReadFileBytes(err_file);
    return result;
  }

  // Every file under the scratch directory with its bytes and time.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      std::string state = std::to_string(entry.last_write_time().time_since_epoch().count());
      if (entry.is_regular_file()) state += ReadFileBytes(entry.path());
      files[entry.path().string()] = state;
    }
    return files;
  }

  void WriteSetup(const fs::path& dir, const std::string& form_dir) {
    SetupRecord record;
    record.FormDir = form_dir;
    const auto bytes = record.Encode();
    WriteFileBytes(dir / kSetupFileName, std::string(bytes.begin(), bytes.end()));
  }

  TempDir outputs_;
};

TEST_F(VornForms, ListsADirectoryAsATableOrAsCsv) {
  SaveTwo();
  WriteFileBytes(forms_ / "Tarv0000.TMP", "half");
  fs::create_directory(forms_ / "oud");
  const auto before = Snapshot();

  const ToolRun table = Tool({forms_.string()});
  EXPECT_EQ(table.exit_code, 0);
  EXPECT_EQ(table.out, kTwoAsTable);
  EXPECT_EQ(table.err,
            "vorn-forms: Tarv0000.TMP: a temporary file (a form still being written, or left by a door that was cut "
            "off); skipped\n"
            "vorn-forms: oud: a directory, not a form; skipped\n");

  const ToolRun csv = Tool({"--csv", forms_.string()});
  EXPECT_EQ(csv.exit_code, 0);
  EXPECT_EQ(csv.out, kTwoAsCsv);
  EXPECT_EQ(csv.err, table.err);
  EXPECT_EQ(Snapshot(), before);
}

TEST(FormNames, PrintableNamesShowEveryControlCharacter) {
  struct Row {
    std::string name;
    std::string shown;
  };
  const Row rows[] = {
      {"Jansen_1.DON", "Jansen_1.DON"},
      {"x\xC2\x9B" "2J.DON", "x\\xC2\\x9B2J.DON"},  // a C1 CSI in UTF-8: would clear the terminal
      {"\x1B[2J\a", "\\x1B[2J\\x07"},
      {"oud\x7F", "oud\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // letters of UTF-8 stay
      {"\x9B" "1m\xFF", "\\x9B1m\\xFF"},                          // bytes that are not UTF-8
      {"\xC2", "\\xC2"},
      {"a\xED\xA0\x80" "b", "a\\xED\\xA0\\x80b"},   // a surrogate
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},         // "/" in an overlong form
      {"\xC0\x9B" "1m", "\\xC0\\x9B1m"},              // a C1 CSI in an overlong form
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},     // a character of four bytes stays
  };
  for (const Row& row : rows) EXPECT_EQ(PrintableName(row.name), row.shown) << row.shown;
}

// A caller may type BEL, VT, FF and 1Dh-1Fh into a form; a hostile file name
// may hold a C1 CSI. Nothing of it reaches the sysop's terminal as a code.
TEST_F(VornForms, ControlCharactersNeverReachTheTerminal) {
  Caller caller;
  caller.fields[form_layout::kAdres] = "Dorp\astraat\v1\f";
  caller.fields[form_layout::kWoonplaats] = "Lutje\x1D\x1E\x1F" "broek";
  const std::string name = Save(caller);
  WriteFileBytes(forms_ / "x\xC2\x9B" "2J.DON", "not a form");
  WriteFileBytes(forms_ / "\x1B]0;owned\a.TXT", "not a form");
  const std::string controls = std::string("\a\v\f\x1B\x1D\x1E\x1F");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{forms_.string()}, std::vector<std::string>{"--csv", forms_.string()}}) {
    SCOPED_TRACE(arguments.front());
    std::vector<std::string> argv = {testing_support::BuiltProgram("vorn-forms")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const testing_support::ProgramRun run = testing_support::RunProgramIn(dir_.path(), argv, {"VORN_DIR="}, "",
                                                                          /*on_pty=*/true, 20);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.find_first_of(controls), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\xC2\x9B"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("x\\xC2\\x9B2J.DON"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Dorp\xE2\x80\xA2straat\xE2\x99\x82" "1\xE2\x99\x80"), std::string::npos)
        << run.output;  // the PC's symbols for BEL, VT and FF
  }
  // Into a file the CSV keeps the answers as the caller typed them.
  const ToolRun csv = Tool({"--csv", forms_.string()});
  EXPECT_NE(csv.out.find(",Dorp\astraat\v1\f,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",Lutje\x1D\x1E\x1F" "broek,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.err.find("x\\xC2\\x9B2J.DON"), std::string::npos) << csv.err;
  EXPECT_NE(csv.out.find(name), std::string::npos);
}

TEST_F(VornForms, AnEmptyDirectoryPrintsTheHeaderAlone) {
  const ToolRun csv = Tool({"--csv", forms_.string()});
  EXPECT_EQ(csv.exit_code, 0);
  EXPECT_EQ(csv.out, kCsvHeader);
  EXPECT_EQ(csv.err, "");
}

TEST_F(VornForms, FindsTheFormDirectoryFromTheConfiguration) {
  SaveTwo();
  const fs::path door = dir_.path() / "door";
  fs::create_directory(door);
  fs::create_directory(door / "Forms");
  fs::copy(forms_ / "Vries__1.DON", door / "Forms");
  struct Case {
    std::string what;
    std::string form_dir;  // as setvorn stored it
    std::vector<std::string> env;
    fs::path run_in;
    std::string first_name;
  };
  const Case cases[] = {
      {"VORN_DIR, a host path", forms_.string(), {"VORN_DIR=" + door.string()}, dir_.path(), "Jan de Vries"},
      {"VORN_DIR, a relative DOS path in another case", "FORMS\\", {"VORN_DIR=" + door.string()}, dir_.path(),
       "Jan de Vries"},
      {"VORN_DIR and the form directory on a DOS drive",
       "C:\\FORMS",
       {"VORN_DIR=C:\\", "DOS_DRIVE_C=" + door.string()},
       dir_.path(),
       "Jan de Vries"},
      {"the current directory", "forms", {"VORN_DIR="}, dir_.path(), "Jan de Vries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path setup_dir = c.env[0] == "VORN_DIR=" ? c.run_in : door;
    WriteSetup(setup_dir, c.form_dir);
    const ToolRun run = Tool({"--csv"}, c.env, c.run_in);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\r\n2026-11-02 21:07:45," + c.first_name + ","), std::string::npos) << run.out;
    fs::remove(setup_dir / kSetupFileName);
  }
}

TEST_F(VornForms, ExitCodesForUsageAndUnreadableDirectories) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err_start;
  };
  const Case cases[] = {
      {"an unknown option", {"--tsv"}, 64, "vorn-forms: unknown option --tsv\nusage: vorn-forms [--csv] [FORMDIR]"},
      {"two directories", {"a", "b"}, 64, "vorn-forms: only one form directory can be listed\n"},
      {"a missing directory", {"nowhere"}, 1, "vorn-forms: cannot read the form directory nowhere: "},
      {"a file for a directory", {"forms/../setvorn"}, 1, "vorn-forms: cannot read the form directory "},
      {"no configuration", {}, 1, "vorn-forms: no SetVorn.CFG in the current directory;"},
  };
  WriteFileBytes(dir_.path() / "setvorn", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start) << run.err;
  }
  WriteFileBytes(dir_.path() / "SetVorn.CFG", "short");
  const ToolRun short_setup = Tool({});
  EXPECT_EQ(short_setup.exit_code, 1);
  EXPECT_NE(short_setup.err.find("cannot be read as a 168-byte configuration"), std::string::npos);
}

TEST_F(VornForms, HelpAndVersionTouchNothing) {
  SaveTwo();
  const auto before = Snapshot();
  const ToolRun help = Tool({"--help", "--bogus"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.substr(0, 36), "Usage: vorn-forms [--csv] [FORMDIR]\n");
  EXPECT_NE(help.out.find("--csv"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "vorn-forms " + testing_support::kRelease + "\n");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(VornForms, AFormThatCannotBeReadIsReportedAndTheRestListed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  SaveTwo();
  // The door's group may read forms; a sysop outside it may not.
  ::chmod((forms_ / "Vries__1.DON").c_str(), 0);
  const ToolRun run = Tool({"--csv", forms_.string()});
  ::chmod((forms_ / "Vries__1.DON").c_str(), 0600);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vorn-forms: Vries__1.DON: cannot be read (Permission denied); not listed\n");
  EXPECT_NE(run.out.find("M_ller_1.DON"), std::string::npos);
  EXPECT_EQ(run.out.find("Vries__1.DON"), std::string::npos);
}

TEST_F(VornForms, ReadsFormsWhateverTheirMode) {
  SaveTwo();
  for (const char* name : {"Vries__1.DON", "M_ller_1.DON"}) ::chmod((forms_ / name).c_str(), 0440);
  const ToolRun run = Tool({"--csv", forms_.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kTwoAsCsv);
}

// Three callers register at once through the built door, each on its own
// line; the list then holds the three of them with their payment answers.
class DoorRuns : public VornForms {
 protected:
  struct Door {
    pid_t pid = -1;
    int to_door = -1;
    int from_door = -1;
    bool open = true;
    int exit_code = -1;
  };

  // Starts the door in a session with the caller on its standard I/O; the
  // caller stays online until the door ends.
  Door Start(const fs::path& session, const std::string& input) {
    int to_door[2] = {-1, -1};
    int from_door[2] = {-1, -1};
    EXPECT_EQ(pipe(to_door), 0);
    EXPECT_EQ(pipe(from_door), 0);
    Door door;
    door.pid = fork();
    if (door.pid == 0) {
      dup2(to_door[0], 0);
      dup2(from_door[1], 1);
      dup2(from_door[1], 2);
      for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) close(fd);
      if (chdir(session.c_str()) != 0) _exit(126);
      for (const char* setting : {"KV_DEBUG=", "RASEM=", "FOSSIL=stdio", "LOCAL_CONSOLE=none", "VORN_DIR="}) {
        putenv(const_cast<char*>(setting));
      }
      execl("./vorn", "vorn", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_door[0]);
    close(from_door[1]);
    door.to_door = to_door[1];
    door.from_door = from_door[0];
    EXPECT_EQ(write(door.to_door, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    return door;
  }

  // Reads what the doors send until each has ended.
  void WaitForAll(std::vector<Door>& doors) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::vector<pollfd> entries;
      for (const Door& door : doors) {
        if (door.open) entries.push_back({door.from_door, POLLIN, 0});
      }
      if (entries.empty() || std::chrono::steady_clock::now() > deadline) break;
      if (poll(entries.data(), entries.size(), 100) <= 0) continue;
      for (Door& door : doors) {
        char buffer[4096];
        if (!door.open) continue;
        pollfd entry{door.from_door, POLLIN, 0};
        if (poll(&entry, 1, 0) > 0 && read(door.from_door, buffer, sizeof buffer) <= 0) door.open = false;
      }
    }
    for (Door& door : doors) {
      if (door.open) kill(door.pid, SIGKILL);
      int status = 0;
      waitpid(door.pid, &status, 0);
      if (WIFEXITED(status)) door.exit_code = WEXITSTATUS(status);
      close(door.to_door);
      close(door.from_door);
    }
  }
};

TEST_F(DoorRuns, ThreeRegistrationsGiveThreeRows) {
  const fs::path shared_forms = dir_.path() / "shared-forms";
  fs::create_directory(shared_forms);
  // Enter at the welcome screen, J, then address, postcode, cash, giro,
  // giro number, girotel, bank, bank number, telebankieren, amount, J, Enter.
  const std::string answers[] = {
      "\rJ\rDorpsstraat 1\r1234 AB\r10\rN\r\rN\rN\r\rN\r\rJ\r\r",
      "\rJ\rKerkpad 2\r5678 CD\r\rJ\r1234567\rJ\rN\r\rN\r20 gulden\rJ\r\r",
      "\rJ\rMarkt 3\r9012 EF\r\rN\r\rN\rJ\r12.34.56.789\rJ\r30 gulden\rJ\r\r",
  };
  std::vector<Door> doors;
  for (int line = 0; line < 3; ++line) {
    const fs::path session = dir_.path() / ("line" + std::to_string(line + 1));
    const std::string make = testing_support::MakeSessionCommand(session, "remote") + " && '" +
                             testing_support::BuiltProgram("mkdropfiles") + "' setup '" +
                             (session / "setvorn.cfg").string() + "' --form-dir '" + shared_forms.string() +
                             "' --netmail-dir netmail --ansi-dir . --zone 2 --net 280 --node 1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    doors.push_back(Start(session, answers[line]));
  }
  WaitForAll(doors);
  for (const Door& door : doors) EXPECT_EQ(door.exit_code, 0);

  // The list of the first line's door directory, as its sysop would ask.
  const ToolRun run = Tool({"--csv"}, {"VORN_DIR=" + (dir_.path() / "line1").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::size_t at = run.out.find("\r\n") + 2;
  EXPECT_EQ(run.out.substr(0, at), kCsvHeader);
  const std::vector<std::string> rows = CrLfLines(std::string_view(run.out).substr(at));
  ASSERT_EQ(rows.size(), 3u) << run.out;
  // Date and time first, the form's name last; the answers in between.
  std::vector<std::string> dates;
  std::multiset<std::string> answered;
  std::set<std::string> names;
  for (const std::string& row : rows) {
    dates.push_back(row.substr(0, 19));
    const std::size_t last_comma = row.rfind(',');
    answered.insert(row.substr(20, last_comma - 20));
    names.insert(row.substr(last_comma + 1));
  }
  EXPECT_EQ(answered, (std::multiset<std::string>{
                          "Jan de Vries,Dorpsstraat 1,1234 AB,Utrecht,030-1234567,10,N,,N,N,,N,",
                          "Jan de Vries,Kerkpad 2,5678 CD,Utrecht,030-1234567,,J,1234567,J,N,,N,20 gulden",
                          "Jan de Vries,Markt 3,9012 EF,Utrecht,030-1234567,,N,,N,J,12.34.56.789,J,30 gulden",
                      }));
  EXPECT_EQ(names, (std::set<std::string>{"VRIES__1.DON", "VRIES__2.DON", "VRIES__3.DON"}));
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  EXPECT_EQ(dates.back().substr(0, 10), today);
}

}  // namespace
