#include "door/announce.h"

#include <algorithm>
#include <string>

#include "door/donor_form.h"
#include "door/local_text.h"
#include "door/setup_reader.h"
#include "door/trapexit.h"
#include "netmail/msg_writer.h"
#include "platform/dos/ascii.h"
#include "platform/console/colours.h"
#include "platform/dos/dos_error_text.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/text_helpers.h"
#include "runtime/debug_log.h"
#include "session/caller_info.h"
#include "shared/version.h"
#include "terminal/output.h"

namespace {

// The door's name in the header and the PID line, and the tear line's
// product, each followed by the release.
constexpr char kProductName[] = "Gelvane-Door v";
constexpr char kTearProduct[] = "Tarvel-Software DozuVura v";
constexpr char kPidKludge[] = "\x01PID: ";
constexpr char kSubjectTail[] = " heeft zich als donateur aangemeld.";
// FTS-5003: the text is code page 437, which a reader needs to know once it
// holds more than ASCII.
constexpr char kCharsetLine[] = "\x01" "CHRS: CP437 2";
constexpr char kOriginText[] = "This is the way to do it, Tarvel Software ";
constexpr std::uint16_t kAnnounceAttribute = msgattr::kPrivate | msgattr::kKillSent | msgattr::kLocal;
constexpr std::size_t kMaxFormLine = 255;
// Tossers on this host skip 0 and 1 (1 is the usual high-water mark).
constexpr int kFirstMessageNumber = 2;

constexpr int kResultRow = 10;
constexpr int kResultColumn = 7;

std::string ProductName() { return kProductName + std::string(kVornRelease); }

std::string ConfiguredAddress() {
  return Setup.AddrZone.Str() + ":" + Setup.AddrNet.Str() + "/" + Setup.AddrNode.Str();
}

MsgHeader AnnounceHeader() {
  MsgHeader header;
  const std::string name = CallerInfo.ExitInfo.PlainTextAt(exitinfo::kName, exitinfo::kNameCapacity);
  const auto zone = static_cast<std::uint16_t>(StrToInt(Setup.AddrZone.View()));
  const auto net = static_cast<std::uint16_t>(StrToInt(Setup.AddrNet.View()));
  const auto node = static_cast<std::uint16_t>(StrToInt(Setup.AddrNode.View()));
  header.FromName = ProductName();
  header.ToName = CallerInfo.SysopName.View();
  header.Subject = name + kSubjectTail;
  header.DestZone = header.OrigZone = zone;
  header.DestNet = header.OrigNet = net;
  header.DestNode = header.OrigNode = node;
  header.Attribute = kAnnounceAttribute;
  return header;
}

bool HoldsMoreThanAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// What the sysop is told of a netmail that could not be written.
std::string NetmailFailure(int result) {
  return "Netmail to " + DosToAbsoluteHostPath(Setup.NetmailDir.View()) + " failed: " + DosErrorText(result) +
         "; the form " + DosToAbsoluteHostPath(Setup.FormDir.Str() + FormBaseName.Str() + ".DON") + " is saved";
}

// The announcement's MSGID serial is one above the clock's, or one above the
// last any line of this door directory wrote when that is higher: unique
// however many lines finish in one second, and in time order. Without its
// file the clock's serial stands, and the sysop is told.
void TakeMsgSerial() {
  const std::string path = CallerInfo.ProgramDirectory.Str() + kMsgIdSequenceFile;
  std::uint32_t serial = 0;
  if (int code = DosNextSequenceNumber(path, MsgSerial + 1, serial); code != 0) {
    LogRunTimeNotice("Cannot keep the netmail serial in " + DosToAbsoluteHostPath(path) + ": " + DosErrorText(code) +
                     "; this netmail's MSGID is the clock's and may repeat another line's");
    return;
  }
  MsgSerial = serial - 1;  // AddMsgId draws the next one
}

}  // namespace

int SendDonorNetmail() {
  TextFile form;
  IoCheck(form.Reset(Setup.FormDir.Str() + FormBaseName.Str() + ".don"));
  std::string form_text;
  std::string line;
  while (!form.Eof()) {
    IoCheck(form.ReadLine(line, kMaxFormLine));
    form_text += line;
    form_text += static_cast<char>(kCarriageReturn);
  }
  IoCheck(form.Close());

  MsgHeader header = AnnounceHeader();
  MsgTextPtr body;
  // StartMessage is called for what it does to the header and the serial:
  // it dates the header and draws the run's first MSGID serial. Its body is
  // dropped for a new one, because the announcement's control lines are its
  // own: an INTL line always, written from the address texts as configured,
  // the PID line, and a MSGID whose serial is the next one.
  StartMessage(header, body);
  TakeMsgSerial();
  body = NewMsgText("");
  const std::string address = ConfiguredAddress();
  AppendMsgLine(*body, "\x01INTL " + address + " " + address);
  AppendMsgLine(*body, kPidKludge + ProductName());
  AddMsgId(header, *body);
  if (HoldsMoreThanAscii(form_text) || HoldsMoreThanAscii(header.ToName.View()) ||
      HoldsMoreThanAscii(header.Subject.View())) {
    AppendMsgLine(*body, kCharsetLine);
  }
  AppendMsgText(*body, form_text);
  AppendMsgLine(*body, "");

  int number = std::max(HighestMsgNumber(Setup.NetmailDir.View()) + 1, kFirstMessageNumber);
  AddTearLine(*body, kTearProduct + std::string(kVornRelease));
  AddOrigin(*body, kOriginText, header.OrigZone, header.OrigNet, header.OrigNode, header.OrigPoint);
  // Another line may take a number at the same moment; the writer then
  // moves on to the next free one.
  const int result = WriteNewMessage(Setup.NetmailDir.View(), number, header, *body);
  FreeMsgText(body);
  if (result != 0) {
    const std::string reason = NetmailFailure(result);
    DebugLog(reason);
    LogRunTimeNotice(reason);
  }
  return result;
}

void ShowAnnouncement(int result) {
  ClearScreen();
  DoorGotoXY(kResultRow, kResultColumn);
  if (result == 0) {
    DoorWriteLn(kBlack, kYellow, 0, "Aanmelding met succes weggeschreven en gemeld aan " + CallerInfo.SysopName.Str() + " !");
    return;
  }
  DoorWriteLn(kBlack, kYellow, 0,
              "Aanmelding weggeschreven, maar melden aan " + CallerInfo.SysopName.Str() + " is mislukt !");
  LocalScreenLine(NetmailFailure(result));
}

void AnnounceDonor() { ShowAnnouncement(SendDonorNetmail()); }
