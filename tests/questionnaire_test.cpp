// The questionnaire driven by a scripted caller on a real socket pair; what
// the caller sees is checked in a terminal emulator that is not ours.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "platform/line/fossil.h"
#include "runtime/start_up.h"
#include "support/door_fixture.h"
#include "support/test_support.h"
#include "support/vt_screen.h"
#include "terminal/port.h"
#include "terminal/status_line.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::ScopedFossil;
using testing_support::WriteFileBytes;

// Each test types a caller's whole session ahead into one end of a socket pair, lets a forked
// child run the questionnaire on the other end, and judges what is left afterwards. The child
// works on a copy of the test's memory, so results come back in three ways alone: its exit code,
// the bytes on the wire, and the files in the form and netmail directories. For the same reason
// every setting has to be in place before RunWithKeys is called. Checks of place and colour replay
// the wire, up to a chosen prompt, into a terminal emulator.
constexpr auto kDeadline = std::chrono::seconds(30);
// Longer than kDeadline, so the parent's kill and its failure message come first; the alarm
// matters when no parent is left to kill the child.
constexpr int kAlarm_s = 40;
// Fifteen characters whose first eleven, 0228-123456, are the number SetUp uses.
constexpr char kPhone15[] = "0228-1234567890";

// A set, so that comparisons do not depend on the order in which the directory lists its entries.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct DoorRun {
  int exit_code = -1;  // -1 when the door did not end by itself in time
  std::string wire;    // everything the caller received
};

// A terminal emulator 80 x 25 fed the caller's byte stream, one byte a
// character (code page 437), bold shown bright.
class Emulator : public testing_support::VtScreen {
 public:
  // Rows come before columns here, as in Text(row, column, width) below.
  Emulator() : VtScreen(25, 80, Options{.utf8 = false, .alternate_screen = false, .bold_is_bright = true}) {}
};

// PC colour numbers as the emulator's palette indexes (red and blue swap).
int PaletteIndex(int pc_colour) {
  // Cyan and brown (3 and 6) swap too. The low three bits go through the table and the bright bit
  // is added back: yellow 14 is 6 + 8, 6 maps to 3, so the index is 11.
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc_colour & 7] + (pc_colour & 8);
}

class Questionnaire : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    fossil_.emplace("fd:" + std::to_string(fds_[0]));
    forms_ = dir_.path() / "forms";
    netmail_ = dir_.path() / "netmail";
    fs::create_directory(forms_);
    fs::create_directory(netmail_);
    InitKVDoor();
    CallerInfo.LocalMode = false;
    CallerInfo.AnsiGraphics = true;
    CallerInfo.TimeLeft = 60;
    CallerInfo.PageLength = 24;
    CallerInfo.SysopName = "Jan de Vries";
    CallerInfo.BbsName = "DE VERLICHTE PIXEL BBS";
    CallerInfo.UserName = "PIET JANSEN";
    CallerInfo.FirstName = "PIET";
    CallerInfo.LastName = "JANSEN";
    CallerInfo.StartTime = "21:07:45";
    CallerInfo.StartDate = "12-20-26";
    CallerInfo.ExitInfoFileName = "exitinfo.bbs";
    ::Setup = DoorSetup{};
    ::Setup.FormDir = forms_.string() + "/";
    ::Setup.NetmailDir = netmail_.string() + "/";
    ::Setup.AnsiDir = (testing_support::SourceDir() / "examples").string() + "/";
    ::Setup.AddrZone = "2";
    ::Setup.AddrNet = "280";
    ::Setup.AddrNode = "1";
    WriteExitInfoFile("Piet Jansen", "Lutjebroek", "0228-123456");
    ASSERT_TRUE(FossilPresent());
    StatusLineShown = true;
  }
  // The driver lets go of its descriptor before the numbers are closed, since the next socketpair
  // may hand out the same numbers again.
  void TearDown() override {
    FossilResetForTests();
    for (int fd : fds_) close(fd);
    DoorFixture::TearDown();
  }

  // Puts one record in both places, the file and CallerInfo.ExitInfo, and keeps its bytes for
  // comparison. A test that wants another caller calls this again before RunWithKeys.
  void WriteExitInfoFile(const std::string& name, const std::string& location, const std::string& phone) {
    ExitInfoRecord info;
    info.SetText(exitinfo::kName, exitinfo::kNameCapacity, name);
    info.SetText(exitinfo::kLocation, exitinfo::kLocationCapacity, location);
    info.SetText(exitinfo::kVoicePhone, exitinfo::kPhoneCapacity, phone);
    info.bytes[100] = 0x5A;  // a byte the door does not read must come back as it was
    exitinfo_bytes_ = std::string(reinterpret_cast<const char*>(info.bytes.data()), info.bytes.size());
    WriteFileBytes(dir_.path() / "exitinfo.bbs", exitinfo_bytes_);
    CallerInfo.ExitInfo = info;
  }

  // Runs the questionnaire in a child process with the caller's keys typed
  // ahead; collects the caller's side until the door ends.
  // `hang_up`: after the keys the caller hangs up, with shutdown's `how`
  // (SHUT_WR: nothing more is typed; SHUT_RDWR: nothing is taken either).
  DoorRun RunWithKeys(const std::string& keys, std::optional<int> hang_up = std::nullopt) {
    DoorRun run;
    EXPECT_EQ(write(fds_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    if (hang_up) shutdown(fds_[1], *hang_up);
    pid_t child = fork();
    if (child == 0) {
      alarm(kAlarm_s);
      int status = RunProgram([] { DonorQuestionnaire(); });
      FossilDrain(2000);
      _exit(status);
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fds_[1], POLLIN, 0};
      if (poll(&entry, 1, 50) > 0) {
        char buffer[4096];
        ssize_t n = read(fds_[1], buffer, sizeof buffer);
        if (n > 0) {
          run.wire.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        // The caller's side is shut: nothing more to read, only the end to wait for.
        poll(nullptr, 0, 10);
      }
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the door did not end in time";
      return run;
    }
    for (;;) {
      pollfd entry{fds_[1], POLLIN, 0};
      if (poll(&entry, 1, 0) <= 0) break;
      char buffer[4096];
      ssize_t n = read(fds_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      run.wire.append(buffer, static_cast<std::size_t>(n));
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // With no form, or more than one, the text is empty and FormLine then reports its label as
  // missing.
  std::string FormText() {
    std::set<std::string> names = Names(forms_);
    if (names.size() != 1) return "";
    return ReadFileBytes(forms_ / *names.begin());
  }

  // The door has [0], the caller [1]. They start at -1 so that TearDown closes nothing real when
  // SetUp stopped before the pair was made.
  int fds_[2] = {-1, -1};
  std::optional<ScopedFossil> fossil_;
  fs::path forms_, netmail_;
  // The file as the test wrote it, to compare with what the door leaves on disk.
  std::string exitinfo_bytes_;
};

// The ten typed fields, each ended by `end`.
std::string Fields(const std::vector<std::string>& values, const std::string& end = "\r") {
  // An empty value still sends its line end: {"N", ""} gives "N\r\r". A value too many or too few
  // would shift every answer after it.
  std::string keys;
  for (const std::string& value : values) keys += value + end;
  return keys;
}

// In the order asked: address, postcode and cash first, the giro number fifth (empty here), the
// bank number eighth, the amount last. Name, town and phone are not typed; they come from the
// exitinfo record.
const std::vector<std::string> kAnswers = {
    "Dorpsstraat 1", "1234 AB", "25 gulden", "N", "", "N", "J", "12.34.56.789", "J", "25"};

// Returns what stands between the label and the next CR LF. A missing label gives a marker text,
// so that even a check for an empty field fails. If no CR LF follows, the huge count left by npos
// makes substr take the rest.
std::string FormLine(const std::string& form, const std::string& label) {
  std::size_t at = form.find(label);
  if (at == std::string::npos) return "<missing " + label + ">";
  std::size_t end = form.find("\r\n", at);
  return form.substr(at + label.size(), end - at - label.size());
}

TEST_F(Questionnaire, DecliningWritesNothing) {
  for (const char* answer : {"n", "N"}) {
    SCOPED_TRACE(answer);
    // The x answers the "Druk op een toets" prompt of the goodbye screen.
    DoorRun run = RunWithKeys(std::string(answer) + "\rx");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.wire.find("J A M M E R"), std::string::npos);
    EXPECT_NE(run.wire.find("Druk op een toets... "), std::string::npos);
    EXPECT_TRUE(Names(forms_).empty());
    EXPECT_TRUE(Names(netmail_).empty());
    EXPECT_EQ(ReadFileBytes(dir_.path() / "exitinfo.bbs"), exitinfo_bytes_);
  }
}

TEST_F(Questionnaire, AnyOtherAnswerGoesOn) {
  // The empty answer is Enter alone, which therefore counts as yes.
  for (const char* answer : {"j", "J", "x", ""}) {
    SCOPED_TRACE(answer);
    // FormText needs exactly one form. The netmail directory is not emptied, so its messages add
    // up over the four rounds.
    fs::remove_all(forms_);
    fs::create_directory(forms_);
    // After the last screen one character and Enter goes on as Enter alone.
    DoorRun run = RunWithKeys(std::string(answer) + "\r" + Fields(kAnswers) + "J\r" + answer + "\r");
    EXPECT_EQ(run.exit_code, 0);
    std::string form = FormText();
    EXPECT_EQ(FormLine(form, " Adres              : "), "Dorpsstraat 1");
    EXPECT_EQ(FormLine(form, " Banknummer         : "), "12.34.56.789");
    EXPECT_NE(run.wire.find("Aanmelding met succes weggeschreven en gemeld aan Jan de Vries !"), std::string::npos);
  }
  // One message for each round, with the numbers starting at 2.
  EXPECT_EQ(Names(netmail_), (std::set<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}));
}

TEST_F(Questionnaire, TheFieldsReachTheFormAsTheyFit) {
  WriteExitInfoFile("Piet Jansen", "Lutjebroek", kPhone15);
  Emulator emulator;
  DoorRun run = RunWithKeys("J\r" + Fields(kAnswers) + "J\r\r");
  ASSERT_EQ(run.exit_code, 0);
  std::string form = FormText();
  EXPECT_EQ(FormLine(form, " Naam               : "), "Piet Jansen");
  EXPECT_EQ(FormLine(form, " Postcode           : "), "1234 AB");
  EXPECT_EQ(FormLine(form, " Woonplaats         : "), "Lutjebroek");
  // Eleven characters of the phone and four of the cash answer stay.
  EXPECT_EQ(FormLine(form, " Telefoon Voice     : "), "0228-123456");
  EXPECT_EQ(FormLine(form, " Cash aan de Sysop  : "), "25 g");
  EXPECT_EQ(FormLine(form, " Gironummer         : "), "");
  EXPECT_EQ(FormLine(form, " Bedrag overgemaakt : "), "25");
  // The entry screen showed the whole phone number.
  std::size_t confirm = run.wire.find("Heeft u alles goed ingevuld.");
  ASSERT_NE(confirm, std::string::npos);
  // Cut at the confirmation, because what the door sends later changes the screen.
  emulator.Feed(run.wire.substr(0, confirm));
  EXPECT_EQ(emulator.Text(11, 32, 15), kPhone15);
  // The record went back to disk as read.
  EXPECT_EQ(ReadFileBytes(dir_.path() / "exitinfo.bbs"), exitinfo_bytes_);
}

TEST_F(Questionnaire, AnsweringNoAsksEveryFieldAgain) {
  // Giro number filled and bank number empty, the reverse of kAnswers, so an answer kept from the
  // first pass would show.
  const std::vector<std::string> second = {"Kerkweg 2", "5678 CD", "10", "J", "1234567", "J", "N", "", "N", "10"};
  // The N sends the caller back to the first field. Of the last two Enters, one accepts the second
  // confirmation and the other leaves the closing screen.
  DoorRun run = RunWithKeys("J\r" + Fields(kAnswers) + "N\r" + Fields(second) + "\r\r");
  ASSERT_EQ(run.exit_code, 0);
  std::string form = FormText();
  EXPECT_EQ(FormLine(form, " Adres              : "), "Kerkweg 2");
  EXPECT_EQ(FormLine(form, " Gironummer         : "), "1234567");
  EXPECT_EQ(FormLine(form, " Banknummer         : "), "");
  std::size_t first_title = run.wire.find("A A N M E L D I N G S F O R M U L I E R");
  ASSERT_NE(first_title, std::string::npos);
  std::size_t second_title = run.wire.find("A A N M E L D I N G S F O R M U L I E R", first_title + 1);
  ASSERT_NE(second_title, std::string::npos);
  // The second pass writes the known fields again over the fresh screen.
  std::size_t second_confirm = run.wire.find("Heeft u alles goed ingevuld.", second_title);
  ASSERT_NE(second_confirm, std::string::npos);
  Emulator emulator;
  emulator.Feed(run.wire.substr(0, second_confirm));
  // The widths reach past the values to catch remains of the first pass: "Kerkweg 2" is read 14
  // wide, one more than the 13 characters of "Dorpsstraat 1".
  EXPECT_EQ(emulator.Text(7, 32, 12), "Piet Jansen ");
  EXPECT_EQ(emulator.Text(8, 32, 14), "Kerkweg 2     ");
  EXPECT_EQ(emulator.Text(10, 32, 11), "Lutjebroek ");
  EXPECT_EQ(emulator.Text(11, 32, 12), "0228-123456 ");
  // Two passes, but only the confirmed one is announced.
  EXPECT_EQ(Names(netmail_), std::set<std::string>{"2.msg"});
}

// A caller whose terminal ends lines with CR LF can still decline, and can
// still answer N at the confirmation.
TEST_F(Questionnaire, CrLfCallerCanSayNo) {
  DoorRun declined = RunWithKeys("n\r\nx");
  EXPECT_EQ(declined.exit_code, 0);
  EXPECT_NE(declined.wire.find("J A M M E R"), std::string::npos);
  EXPECT_TRUE(Names(forms_).empty());

  const std::vector<std::string> second = {"Kerkweg 2", "5678 CD", "10", "J", "1234567", "J", "N", "", "N", "10"};
  // Were the LF after the last field taken as an Enter of its own, it would accept the
  // confirmation before the N was read.
  DoorRun run = RunWithKeys("J\r\n" + Fields(kAnswers, "\r\n") + "N\r\n" + Fields(second, "\r\n") + "J\r\n\r\n");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(FormLine(FormText(), " Adres              : "), "Kerkweg 2");
}

TEST_F(Questionnaire, LineFeedsOfTheCallersTerminalStayOutOfTheForm) {
  DoorRun run = RunWithKeys("J\r\n" + Fields(kAnswers, "\r\n") + "J\r\n\r\n");
  ASSERT_EQ(run.exit_code, 0);
  std::string form = FormText();
  // Lines end in CR LF, so even a blank line never puts two LFs side by side.
  EXPECT_EQ(form.find("\n\n"), std::string::npos);
  EXPECT_EQ(FormLine(form, " Adres              : "), "Dorpsstraat 1");
  EXPECT_EQ(FormLine(form, " Bedrag overgemaakt : "), "25");
  std::string netmail = ReadFileBytes(netmail_ / "2.msg");
  // The message text ends its lines with CR alone; an LF anywhere in it can only be a stray one.
  EXPECT_EQ(netmail.find('\n'), std::string::npos);
}

TEST_F(Questionnaire, PromptsStandAtTheirPlacesInTheirColours) {
  DoorRun run = RunWithKeys("J\r" + Fields(kAnswers) + "J\r\r");
  ASSERT_EQ(run.exit_code, 0);
  const std::string& wire = run.wire;

  struct Place {
    const char* until;  // the caller's stream up to the end of this text
    int row;
    int column;
    std::string text;
    // A PC colour number, or -1 when only the text is checked.
    int colour;
  };
  const std::string ask = "Wilt u doorgaan met aanmelden J/N : ";
  // The prompt is followed by the byte 178. It belongs to the text searched for, but is cut off
  // where the screen is compared.
  const std::string confirm = std::string("Heeft u alles goed ingevuld. J/n : ") + static_cast<char>(178);
  const std::string onward = "Druk op [Enter] om door te gaan";
  const Place places[] = {
      {"Wilt u doorgaan met aanmelden J/N : ", 22, 20, ask, 10},
      {"Wilt u doorgaan met aanmelden J/N : ", 7, 1, "  ", 7},  // D_Info leaves the prompt rows to us
      {confirm.c_str(), 22, 20, confirm.substr(0, confirm.size() - 1), 10},
      {confirm.c_str(), 7, 32, "Piet Jansen", 11},
      {confirm.c_str(), 8, 32, "Dorpsstraat 1", 11},
      {confirm.c_str(), 9, 32, "1234 AB", 11},
      {confirm.c_str(), 10, 32, "Lutjebroek", 11},
      {confirm.c_str(), 11, 32, "0228-123456", 11},
      {confirm.c_str(), 14, 32, "25 gulden", 11},
      {confirm.c_str(), 19, 32, "12.34.56.789", 11},
      {confirm.c_str(), 21, 32, "25", 11},
      {confirm.c_str(), 7, 4, "Naam", -1},
      {confirm.c_str(), 21, 4, "Bedrag overgemaakt", -1},
      {onward.c_str(), 21, 20, onward, 10},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.text);
    std::size_t at = wire.find(place.until);
    ASSERT_NE(at, std::string::npos);
    // Take the stream to the end of the text's colour reset, if any.
    std::size_t end = at + std::string(place.until).size();
    // A fresh screen for each place, since each replays the stream from its beginning to a
    // different point.
    Emulator emulator;
    emulator.Feed(wire.substr(0, end));
    EXPECT_EQ(emulator.Text(place.row, place.column, place.text.size()), place.text);
    if (place.colour >= 0) {
      EXPECT_EQ(emulator.Foreground(place.row, place.column), PaletteIndex(place.colour));
      EXPECT_EQ(emulator.Background(place.row, place.column), 0);
    }
  }
  // The success line on the last screen, in yellow.
  Emulator last;
  // The whole stream, which leaves the closing screen standing.
  last.Feed(wire);
  const std::string success = "Aanmelding met succes weggeschreven en gemeld aan Jan de Vries !";
  EXPECT_EQ(last.Text(10, 7, success.size()), success);
  EXPECT_EQ(last.Foreground(10, 7), PaletteIndex(14));
}

TEST_F(Questionnaire, TheGoodbyePromptStandsAtItsPlace) {
  DoorRun run = RunWithKeys("n\rx");
  ASSERT_EQ(run.exit_code, 0);
  Emulator emulator;
  emulator.Feed(run.wire);
  EXPECT_EQ(emulator.Text(20, 30, 21), "Druk op een toets... ");
  EXPECT_EQ(emulator.Foreground(20, 30), PaletteIndex(7));
}

// Once the caller has confirmed, the registration is saved whatever ends
// the call: a hang-up at the closing screen, before its Enter or halfway
// through its answer, keeps the form, the netmail and the record, ends with
// carrier lost (1), and the log says the form was saved. A hang-up before
// the confirmation's Enter saves nothing.
TEST_F(Questionnaire, AHangUpAfterTheConfirmationKeepsTheRegistration) {
  struct Case {
    const char* name;
    std::string keys;
    int how;
    bool saved;
  };
  const std::string confirmed = "J\r" + Fields(kAnswers) + "J\r";
  const Case cases[] = {
      {"at the closing prompt", confirmed, SHUT_WR, true},
      {"typing the closing answer", confirmed + "x", SHUT_WR, true},
      {"with the line gone both ways", confirmed, SHUT_RDWR, true},
      {"at the confirmation, before its Enter", "J\r" + Fields(kAnswers) + "J", SHUT_WR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh line and empty directories for each case.
    TearDown();
    fs::remove_all(forms_);
    fs::remove_all(netmail_);
    fs::remove(dir_.path() / "ERROR01.LOG");
    SetUp();
    CallerInfo.NodeText = "01";  // as the door sets it
    DoorRun run = RunWithKeys(c.keys, c.how);
    EXPECT_EQ(run.exit_code, 1);
    const std::string log = fs::exists(dir_.path() / "ERROR01.LOG") ? ReadFileBytes(dir_.path() / "ERROR01.LOG") : "";
    if (!c.saved) {
      EXPECT_TRUE(Names(forms_).empty());
      EXPECT_TRUE(Names(netmail_).empty());
      EXPECT_EQ(log.find("confirmed the form"), std::string::npos) << log;
      continue;
    }
    const std::set<std::string> forms = Names(forms_);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(FormLine(FormText(), " Adres              : "), "Dorpsstraat 1");
    EXPECT_EQ(Names(netmail_), std::set<std::string>{"2.msg"});
    EXPECT_EQ(ReadFileBytes(dir_.path() / "exitinfo.bbs"), exitinfo_bytes_);
    EXPECT_NE(log.find("Carrier Lost after PIET JANSEN confirmed the form; the registration was saved before: form " +
                       (forms_ / *forms.begin()).string()),
              std::string::npos)
        << log;
  }
}

// A 50-character address, echoed from column 32, wraps past column 80 onto
// the next row; erases across the wrap leave on the caller's screen exactly
// what the answer holds.
TEST_F(Questionnaire, ALongAddressErasedAcrossTheWrapShowsAsSaved) {
  const std::string fifty = "Burgemeester van Voorst tot Voorststraat 12345 bis";
  ASSERT_EQ(fifty.size(), 50u);
  struct Case {
    const char* name;
    std::string typed;
    std::string answer;
  };
  const Case cases[] = {
      {"whole", fifty, fifty},
      {"the wrapped character erased", fifty + "\b", fifty.substr(0, 49)},
      {"erased back over the wrap", fifty + "\b\b\b", fifty.substr(0, 47)},
      {"erased over the wrap and typed again", fifty + "\x7f\x7f" "AB", fifty.substr(0, 48) + "AB"},
      {"the last column erased twice and typed", fifty + "\b\bA\bA", fifty.substr(0, 48) + "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    fs::remove_all(forms_);
    fs::remove_all(netmail_);
    SetUp();
    std::vector<std::string> answers = kAnswers;
    answers[0] = c.typed;
    DoorRun run = RunWithKeys("J\r" + Fields(answers) + "J\r\r");
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(FormLine(FormText(), " Adres              : "), c.answer);
    // The caller's screen when the postcode is asked: row 8 from column 32
    // and the row below from column 1 hold the answer, and nothing else.
    const std::size_t postcode = run.wire.find("\x1b[9;32H");
    ASSERT_NE(postcode, std::string::npos);
    Emulator emulator;
    emulator.Feed(run.wire.substr(0, postcode));
    const std::string shown = emulator.Text(8, 32, 49) + emulator.Text(9, 1, 1);
    EXPECT_EQ(shown, c.answer + std::string(50 - c.answer.size(), ' '));
  }
}

TEST_F(Questionnaire, AMissingExitInfoFileIsARunTimeError) {
  // The answers are confirmed, then the record cannot be written back.
  CallerInfo.ExitInfoFileName = "gone.bbs";
  DoorRun run = RunWithKeys("J\r" + Fields(kAnswers) + "J\r\r");
  EXPECT_EQ(run.exit_code, 2);
  // The record is written back before form and message are made, so a failure there leaves both
  // directories empty.
  EXPECT_TRUE(Names(forms_).empty());
  EXPECT_TRUE(Names(netmail_).empty());
}

}  // namespace
