#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door/announce.h"
#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "netmail/msg_writer.h"
#include "platform/dos/le.h"
#include "platform/dos/text_helpers.h"
#include "platform/console/screen.h"
#include "session/caller_info.h"
#include "support/door_fixture.h"
#include "support/ftn_check.h"
#include "support/registration_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr char kName35[] = "Maximiliaan van Oldenbarneveldt-Sr.";

// A stored message read back: the four header texts, the 13 words, the body.
struct StoredMessage {
  std::string from, to, subject, date;
  std::array<std::uint16_t, 13> words{};
  std::string body;
  bool ends_in_nul = false;
};
// Word positions of FTS-0001: times read, dest node, orig node, cost, orig
// net, dest net, dest zone, orig zone, dest point, orig point, reply to,
// attribute, next reply.
enum Word { kTimesRead, kDestNode, kOrigNode, kCost, kOrigNet, kDestNet, kDestZone, kOrigZone,
            kDestPoint, kOrigPoint, kReplyTo, kAttribute, kNextReply };

std::string FieldText(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

StoredMessage ParseMessage(const std::string& bytes) {
  StoredMessage msg;
  if (bytes.size() < 190) return msg;
  msg.from = FieldText(bytes, 0, 36);
  msg.to = FieldText(bytes, 36, 36);
  msg.subject = FieldText(bytes, 72, 72);
  msg.date = FieldText(bytes, 144, 20);
  for (std::size_t i = 0; i < msg.words.size(); ++i) {
    msg.words[i] = GetLe16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 164 + 2 * i);
  }
  msg.body = bytes.substr(190);
  msg.ends_in_nul = !msg.body.empty() && msg.body.back() == '\0';
  if (msg.ends_in_nul) msg.body.pop_back();
  return msg;
}

std::vector<std::string> BodyLines(const std::string& body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t cr = body.find('\r'); cr != std::string::npos; cr = body.find('\r', start)) {
    lines.push_back(body.substr(start, cr - start));
    start = cr + 1;
  }
  lines.push_back(body.substr(start));
  return lines;
}

std::string ScreenRowText(int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(VideoBase()[(row - 1) * 160 + (column - 1) * 2]);
  }
  return text;
}

class Announce : public RegistrationFixture {
 protected:
  void SetUp() override {
    RegistrationFixture::SetUp();
    ResetMsgWriter();
    DonorForm.Naam = "Piet Jansen";
    DonorForm.Adres = "Dorpsstraat 1";
  }

  // Saves and announces the form; the exit code of the run.
  int Register() {
    return Run([] {
      WriteDonorForm();
      NameDonorForm();
      AnnounceDonor();
    });
  }

  std::string FormBytes() { return ReadFileBytes(forms_ / (FormBaseName.Str() + ".DON")); }
  std::set<std::string> NetmailNames() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(netmail_)) names.insert(entry.path().filename().string());
    return names;
  }
};

// The serial the MSGID of the door directory's `nth` netmail of one second
// carries: the clock's Unix time plus one, and one more for each netmail the
// door directory wrote before it in that second.
std::string ExpectedSerial(const DosDateTime& now, int nth) {
  std::uint32_t seconds = 0;
  EXPECT_TRUE(UnixTime(now, seconds));
  return HexLong(seconds + 1 + static_cast<std::uint32_t>(nth));
}

struct AddressCase {
  const char* zone;
  const char* net;
  const char* node;
  const char* intl;        // the INTL address as configured
  std::uint16_t numbers[3];  // zone, net, node in the header
  const char* address;     // MSGID and origin address
};

TEST_F(Announce, TheWholeMessageFieldByField) {
  const AddressCase cases[] = {
      {"2", "280", "1", "2:280/1", {2, 280, 1}, "2:280/1"},
      {"02", "280", "1", "02:280/1", {2, 280, 1}, "2:280/1"},
      {"", "", "", ":/", {0, 0, 0}, "0:0/0"},
      {"x", "280", "1", "x:280/1", {0, 280, 1}, "0:280/1"},
  };
  int nth = 0;
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.intl);
    EmptyFormAndNetmailDirs();
    ResetMsgWriter();
    SetAddress(c.zone, c.net, c.node);
    ASSERT_EQ(Register(), 0);
    ASSERT_EQ(NetmailNames(), std::set<std::string>{"2.msg"});

    StoredMessage msg = ParseMessage(ReadFileBytes(netmail_ / "2.msg"));
    EXPECT_EQ(msg.from, "Gelvane-Door v" + testing_support::kRelease);
    EXPECT_EQ(msg.to, "Jan de Vries");
    EXPECT_EQ(msg.subject, "Piet Jansen heeft zich als donateur aangemeld.");
    EXPECT_EQ(msg.date, "20 Dec 26  14:30:15");
    EXPECT_EQ(msg.words[kDestZone], c.numbers[0]);
    EXPECT_EQ(msg.words[kOrigZone], c.numbers[0]);
    EXPECT_EQ(msg.words[kDestNet], c.numbers[1]);
    EXPECT_EQ(msg.words[kOrigNet], c.numbers[1]);
    EXPECT_EQ(msg.words[kDestNode], c.numbers[2]);
    EXPECT_EQ(msg.words[kOrigNode], c.numbers[2]);
    for (Word zero : {kTimesRead, kCost, kDestPoint, kOrigPoint, kReplyTo, kNextReply}) {
      EXPECT_EQ(msg.words[zero], 0) << zero;
    }
    EXPECT_EQ(msg.words[kAttribute], 0x0181);
    EXPECT_TRUE(msg.ends_in_nul);

    std::vector<std::string> expected = {
        std::string("\x01INTL ") + c.intl + " " + c.intl,
        "\x01PID: Gelvane-Door v" + testing_support::kRelease,
        std::string("\x01MSGID: ") + c.address + " " + ExpectedSerial(clock_.Now(), nth++),
    };
    const std::vector<std::string> form = CrLfLines(FormBytes());
    ASSERT_EQ(form.size(), 24u);
    expected.insert(expected.end(), form.begin(), form.end());
    expected.push_back("");
    expected.push_back("--- Tarvel-Software DozuVura v" + testing_support::kRelease);
    expected.push_back(std::string(" * Origin : This is the way to do it, Tarvel Software  (") + c.address + ")");
    EXPECT_EQ(BodyLines(msg.body), expected);
    EXPECT_EQ(msg.body.find('\n'), std::string::npos);
  }
}

// Code page 437 text above ASCII is declared (FTS-5003) after the MSGID,
// wherever it stands: in a typed answer, the BBS's name or the caller's name.
TEST_F(Announce, TextAboveAsciiCarriesTheCharsetKludge) {
  struct CharsetCase {
    const char* what;
    const char* address;
    const char* bbs_name;
    const char* caller_name;
    bool declared;
  };
  const CharsetCase cases[] = {
      {"plain ASCII", "Dorpsstraat 1", "DE VERLICHTE PIXEL BBS", "Piet Jansen", false},
      {"a typed answer", "Citro\x89nstraat 5", "DE VERLICHTE PIXEL BBS", "Piet Jansen", true},
      {"the BBS's name", "Dorpsstraat 1", "Caf\x82 Pixel", "Piet Jansen", true},
      {"the caller's name in the subject", "Dorpsstraat 1", "DE VERLICHTE PIXEL BBS", "Dani\x89l Jansen", true},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyFormAndNetmailDirs();
    DonorForm.Adres = c.address;
    CallerInfo.BbsName = c.bbs_name;
    CallerInfo.ExitInfo.SetText(exitinfo::kName, exitinfo::kNameCapacity, c.caller_name);
    ASSERT_EQ(Register(), 0);
    const StoredMessage msg = ParseMessage(ReadFileBytes(netmail_ / "2.msg"));
    const std::vector<std::string> lines = BodyLines(msg.body);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[3] == "\x01" "CHRS: CP437 2", c.declared) << lines[3];
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\x01" "CHRS: CP437 2"), c.declared ? 1 : 0);
    // The text itself stays code page 437, byte for byte as in the form.
    const std::vector<std::string> form = CrLfLines(FormBytes());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + (c.declared ? 4 : 3), lines.begin() + (c.declared ? 28 : 27)),
              form);
    if (c.declared && msg.subject == "Piet Jansen heeft zich als donateur aangemeld.") {
      testing_support::ExpectTosserAccepts((netmail_ / "2.msg").string(),
                                           {"Gelvane-Door v" + testing_support::kRelease, "Jan de Vries", msg.subject, "2:280/1",
                                            "2:280/1", "0x0181"});
    }
  }
}

TEST_F(Announce, TakesTheNextNumberFromTwoUp) {
  struct NumberCase {
    std::vector<std::string> existing;
    std::string expected;
  };
  const NumberCase cases[] = {
      {{}, "2.msg"},
      {{"1.msg"}, "2.msg"},
      {{"5.MSG", "12.MSG", "README.MSG"}, "13.msg"},
  };
  for (const NumberCase& c : cases) {
    fs::remove_all(netmail_);
    fs::create_directory(netmail_);
    for (const std::string& name : c.existing) WriteFileBytes(netmail_ / name, "earlier");
    ASSERT_EQ(Register(), 0);
    std::set<std::string> names(c.existing.begin(), c.existing.end());
    names.insert(c.expected);
    EXPECT_EQ(NetmailNames(), names) << c.expected;
    for (const std::string& name : c.existing) EXPECT_EQ(ReadFileBytes(netmail_ / name), "earlier");
  }
}

TEST_F(Announce, ALongNameMakesASubjectOfSeventyCharacters) {
  CallerInfo.ExitInfo.SetText(exitinfo::kName, exitinfo::kNameCapacity, kName35);
  ASSERT_EQ(Register(), 0);
  StoredMessage msg = ParseMessage(ReadFileBytes(netmail_ / "2.msg"));
  EXPECT_EQ(msg.subject, std::string(kName35) + " heeft zich als donateur aangemeld.");
  EXPECT_EQ(msg.subject.size(), 70u);
}

TEST_F(Announce, TellsTheCallerWhetherTheSysopWasTold) {
  ASSERT_EQ(Register(), 0);
  EXPECT_EQ(ScreenRowText(10).find("Aanmelding met succes weggeschreven en gemeld aan Jan de Vries !"), 6u);
}

TEST_F(Announce, AFailedNetmailIsReportedAndTheFormStays) {
  fs::remove_all(netmail_);
  ASSERT_EQ(Register(), 0);
  EXPECT_FALSE(fs::exists(netmail_));
  EXPECT_FALSE(FormBytes().empty());
  EXPECT_EQ(ScreenRowText(10).find("Aanmelding weggeschreven, maar melden aan Jan de Vries is mislukt !"), 6u);
  std::string screen;
  for (int row = 1; row <= 23; ++row) screen += ScreenRowText(row);
  EXPECT_EQ(screen.find("met succes"), std::string::npos);
  EXPECT_NE(screen.find("Path not found"), std::string::npos);
}

TEST_F(Announce, WithoutItsSerialFileTheNetmailGoesOutWithTheClocksSerialAndTheSysopIsTold) {
  // Something that is no file where the door keeps the last serial.
  fs::create_directory(dir_.path() / kMsgIdSequenceFile);
  ASSERT_EQ(Register(), 0);
  StoredMessage msg = ParseMessage(ReadFileBytes(netmail_ / "2.msg"));
  EXPECT_NE(msg.body.find("\x01MSGID: 2:280/1 " + ExpectedSerial(clock_.Now(), 0) + "\r"), std::string::npos);
  const std::string log = ReadFileBytes(dir_.path() / "ERROR.LOG");  // no node set here
  EXPECT_NE(log.find("Cannot keep the netmail serial in " + (dir_.path() / kMsgIdSequenceFile).string() + ": "),
            std::string::npos)
      << log;
}

TEST_F(Announce, TheNetmailPassesARealTosser) {
  ASSERT_EQ(Register(), 0);
  testing_support::ExpectTosserAccepts((netmail_ / "2.msg").string(),
                                       {"Gelvane-Door v" + testing_support::kRelease, "Jan de Vries",
                                        "Piet Jansen heeft zich als donateur aangemeld.", "2:280/1", "2:280/1",
                                        "0x0181"});
}

}  // namespace
