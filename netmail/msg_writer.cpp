// FidoNet FTS-0001 stored messages: header encoding, body pieces, control,
// tear and origin lines, message numbering and the *.msg file writer.
#include "netmail/msg_writer.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/le.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"

// Builds stored netmail messages in memory and writes them out as numbered files. The caller fills
// in a MsgHeader; StartMessage then creates the body with its control lines and stamps the
// header's date, and the append functions add text. WriteMessage or WriteNewMessage finally
// encodes the header and joins the pieces into the bytes of one file. The addresses must be in the
// header before StartMessage, because the control lines are made from them at that moment.
// MsgSerial and ForceIntl are shared by all messages: the last MSGID serial drawn (0 before the
// first), and whether INTL is written within one zone too.
std::uint32_t MsgSerial = 0;
bool ForceIntl = true;

namespace {

constexpr char kControlA = '\x01';
constexpr std::size_t kTearTextMax = 35;
constexpr std::size_t kOriginLineMax = 79;
constexpr std::string_view kOriginLead = " * Origin : ";
constexpr std::string_view kMsgPattern = "*.MSG";
constexpr std::string_view kMsgExtension = ".msg";
constexpr std::int16_t kNoMessage = -1;
// The largest value a signed 16-bit result holds; HighestMsgNumber skips file names above it.
constexpr unsigned kHighestStorableNumber = 32767;

// Where each text field and each 16-bit word sits in the 190-byte header.
constexpr std::size_t kFromOffset = 0;
constexpr std::size_t kToOffset = 36;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kDateTimeOffset = 144;

// Pairs a byte offset with a pointer to a MsgHeader member, so that Encode can store all the words
// in one loop.
struct HeaderWord {
  std::size_t offset;
  std::uint16_t MsgHeader::*field;
};

// Thirteen words of two bytes without a gap: they start at 164, right after the 20-byte date field
// (144 + 20), and end at 190, which is MsgHeader::kSize.
constexpr std::array<HeaderWord, 13> kHeaderWords = {{
    {164, &MsgHeader::TimesRead},
    {166, &MsgHeader::DestNode},
    {168, &MsgHeader::OrigNode},
    {170, &MsgHeader::Cost},
    {172, &MsgHeader::OrigNet},
    {174, &MsgHeader::DestNet},
    {176, &MsgHeader::DestZone},
    {178, &MsgHeader::OrigZone},
    {180, &MsgHeader::DestPoint},
    {182, &MsgHeader::OrigPoint},
    {184, &MsgHeader::ReplyTo},
    {186, &MsgHeader::Attribute},
    {188, &MsgHeader::NextReply},
}};

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int kFirstUnixYear = 1970;
constexpr int kLastUnixYear = 2038;

// A text field in file form: the characters, a zero byte, zeros to the end.
template <std::size_t N>
void PutTextField(std::vector<std::uint8_t>& bytes, std::size_t offset, const PStr<N>& text) {
  // Clears N + 1 bytes, one more than the text can hold, so even a full field keeps its closing
  // zero. FromName with N = 35 takes offsets 0 to 35, and ToName starts at 36.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N + 1, std::uint8_t{0});
  std::string_view view = text.View();
  std::copy(view.begin(), view.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// FTS-0001 two-digit numbers: a leading zero for one digit, the year's last two.
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (text.size() == 1) return "0" + text;
  // Four digits are taken to be a year: 2024 gives "24" and 2005 gives "05".
  if (text.size() == 4) return text.substr(2);
  return text;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly; UnixTime checks it before calling.
int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[static_cast<std::size_t>(month - 1)];
}

// The directory with a separator after it, unless it is empty, already ends
// in one or is a bare drive ("C:"), so that "\NM" never becomes "\NM13.msg".
std::string MsgDirectory(std::string_view directory) {
  std::string dir(directory);
  // A backslash after "C:" would turn the drive's current directory into its root. An empty
  // directory is left alone for the same reason.
  bool bare_drive = dir.size() == 2 && dir[1] == ':';
  if (!dir.empty() && !IsPathSeparator(dir.back()) && !bare_drive) dir += '\\';
  return dir;
}

// Refuses empty text, signs and spaces, so HighestMsgNumber hands only digits to std::stoul.
bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole file: header, the body's characters, one zero byte.
std::vector<std::uint8_t> MsgFileBytes(const MsgHeader& header, const MsgText& body) {
  std::vector<std::uint8_t> bytes = header.Encode();
  // Pieces are joined without a separator, so a line may run across two of them.
  for (const std::string& piece : body.pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  bytes.push_back(0);
  return bytes;
}

// Writes the message into a freshly created file and closes it; any failure
// here is a run-time error.
void WriteMsgFile(DosFile& file, const MsgHeader& header, const MsgText& body) {
  std::vector<std::uint8_t> bytes = MsgFileBytes(header, body);
  IoCheck(file.Write(bytes.data(), bytes.size()));
  IoCheck(file.Close());
}

}  // namespace

std::vector<std::uint8_t> MsgHeader::Encode() const {
  std::vector<std::uint8_t> bytes(kSize, 0);
  PutTextField(bytes, kFromOffset, FromName);
  PutTextField(bytes, kToOffset, ToName);
  PutTextField(bytes, kSubjectOffset, Subject);
  PutTextField(bytes, kDateTimeOffset, DateTime);
  for (const HeaderWord& word : kHeaderWords) PutLe16(bytes.data() + word.offset, this->*word.field);
  return bytes;
}

std::string MsgText::Joined() const {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// The body starts with one empty piece even when the text is empty. Running out of memory becomes
// a heap overflow run-time error here, not an exception for the caller.
MsgTextPtr NewMsgText(std::string_view text) {
  try {
    auto body = std::make_unique<MsgText>();
    body->pieces.emplace_back();
    AppendMsgText(*body, text);
    return body;
  } catch (const std::bad_alloc&) {
    RunError(kRunHeapOverflow);
  }
}

void AppendMsgText(MsgText& body, std::string_view text) {
  try {
    if (body.pieces.empty()) body.pieces.emplace_back();
    std::string& last = body.pieces.back();
    // The inner min keeps the subtraction from wrapping below zero should a piece be longer than
    // the capacity. With 250 characters in the last piece and 300 to add, 5 go here and the loop
    // below makes new pieces of 255 and 40.
    std::size_t room = MsgText::kPieceCapacity - std::min(last.size(), MsgText::kPieceCapacity);
    std::size_t moved = std::min(room, text.size());
    if (moved > 0) {
      last.append(text.substr(0, moved));
      // Asks the string to give back the spare capacity that growing it may have left.
      last.shrink_to_fit();
      text.remove_prefix(moved);
    }
    while (!text.empty()) {
      std::size_t taken = std::min(text.size(), MsgText::kPieceCapacity);
      body.pieces.emplace_back(text.substr(0, taken));
      text.remove_prefix(taken);
    }
  } catch (const std::bad_alloc&) {
    RunError(kRunHeapOverflow);
  }
}

void AppendMsgLine(MsgText& body, std::string_view line) {
  AppendMsgText(body, line);
  // WithClaimedSerial relies on this CR to find where the MSGID line ends.
  const char line_end = static_cast<char>(kCarriageReturn);
  AppendMsgText(body, std::string_view(&line_end, 1));
}

void FreeMsgText(MsgTextPtr& body) { body.reset(); }

// Replaces any body the pointer held. The control lines come first, in the order INTL, FMPT, TOPT,
// MSGID, so text must be appended afterwards.
void StartMessage(MsgHeader& header, MsgTextPtr& body) {
  body = NewMsgText("");
  // INTL names both addresses without their points (the 0 arguments), destination first; non-zero
  // points follow in FMPT and TOPT.
  if (header.OrigZone != header.DestZone || ForceIntl) {
    AppendMsgLine(*body, std::string{kControlA} + "INTL " +
                             AddrText(header.DestZone, header.DestNet, header.DestNode, 0) + " " +
                             AddrText(header.OrigZone, header.OrigNet, header.OrigNode, 0));
  }
  if (header.OrigPoint != 0) {
    AppendMsgLine(*body, std::string{kControlA} + "FMPT " + std::to_string(header.OrigPoint));
  }
  if (header.DestPoint != 0) {
    AppendMsgLine(*body, std::string{kControlA} + "TOPT " + std::to_string(header.DestPoint));
  }
  AddMsgId(header, *body);

  DosDateTime now = DosNow();
  // A clock never gives another month; "???" shows such a fault plainly.
  std::string month = (now.month >= 1 && now.month <= 12)
                          ? std::string(kMonthNames[static_cast<std::size_t>(now.month - 1)])
                          : std::string("???");
  // Gives 19 characters, such as "05 Mar 24  09:07:03" with two spaces before the time, which
  // exactly fills the DateTime field.
  header.DateTime = TwoDigits(now.day) + " " + month + " " + TwoDigits(now.year) + "  " + TwoDigits(now.hour) +
                    ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

void AddMsgId(const MsgHeader& header, MsgText& body) {
  // Only the first serial comes from the clock; later ones count up by one, so several messages
  // made in the same second still differ. If the date cannot be converted, the serial stays 0 and
  // the next call tries the clock again.
  if (MsgSerial == 0) {
    std::uint32_t seconds = 0;
    if (UnixTime(DosNow(), seconds)) MsgSerial = seconds;
  } else {
    ++MsgSerial;
  }
  AppendMsgLine(body, std::string{kControlA} + "MSGID: " +
                          AddrText(header.OrigZone, header.OrigNet, header.OrigNode, header.OrigPoint) + " " +
                          HexLong(MsgSerial));
}

void AddTearLine(MsgText& body, std::string_view text) {
  // With the leading "--- " the line is at most 39 characters long; an empty text leaves the bare
  // "---".
  text = text.substr(0, std::min(text.size(), kTearTextMax));
  if (text.empty()) {
    AppendMsgLine(body, "---");
  } else {
    AppendMsgLine(body, "--- " + std::string(text));
  }
}

void AddOrigin(MsgText& body, std::string_view text, std::uint16_t zone, std::uint16_t net,
               std::uint16_t node, std::uint16_t point) {
  std::string address = " (" + AddrText(zone, net, node, point) + ")";
  std::size_t text_max = kOriginLineMax - kOriginLead.size();
  // Only the text is shortened, never the address. The lead takes 12 of the 79 columns, leaving
  // 67; the address " (1:2/3)" takes 8 of those, so 59 characters of text are kept.
  std::size_t keep = text_max > address.size() ? text_max - address.size() : 0;
  text = text.substr(0, std::min(text.size(), keep));
  // No line end is added, unlike the tear line; a caller that goes on writing must supply it.
  AppendMsgText(body, std::string(kOriginLead) + std::string(text) + address);
}

// Returns -1 when no file name qualifies, so the number after the result is 0 for an empty
// directory. Gaps in the numbering are not looked for.
std::int16_t HighestMsgNumber(std::string_view directory) {
  std::int16_t highest = kNoMessage;
  for (const std::string& name : DosFindFiles(MsgDirectory(directory) + std::string(kMsgPattern), DosSearch::kFilesOnly)) {
    if (name.size() <= kMsgExtension.size()) continue;
    std::string_view stem = std::string_view(name).substr(0, name.size() - kMsgExtension.size());
    if (!IsDecimal(stem)) continue;
    // Numbers a signed 16-bit result cannot hold are passed over.
    std::string_view digits = stem.substr(std::min(stem.find_first_not_of('0'), stem.size() - 1));
    // Leading zeros are already gone ("0007" became "7", "000" became "0"), so more than five
    // digits cannot fit. This also keeps std::stoul in range; 40000 passes here and is dropped by
    // the next test.
    if (digits.size() > 5) continue;
    unsigned value = static_cast<unsigned>(std::stoul(std::string(digits)));
    if (value > kHighestStorableNumber) continue;
    highest = std::max(highest, static_cast<std::int16_t>(value));
  }
  return highest;
}

std::string MsgFileName(int number) { return std::to_string(number) + std::string(kMsgExtension); }

// The file has its final name from the start, and the MSGID serial is written just as the body
// holds it; WriteNewMessage differs in both.
std::int16_t WriteMessage(std::string_view directory, int number, const MsgHeader& header, const MsgText& body) {
  // Every open on this host is read/write deny-none already (DOS mode 42h).
  DosFile file;
  int code = file.Create(MsgDirectory(directory) + MsgFileName(number));
  if (code != 0) return static_cast<std::int16_t>(code);
  WriteMsgFile(file, header, body);
  return 0;
}

std::int16_t WriteNewMessage(std::string_view directory, int& number, const MsgHeader& header,
                             const MsgText& body) {
  // Written without a name and named only when whole: a tosser never finds a
  // partial message, whatever happens to the door meanwhile.
  const std::string dir = MsgDirectory(directory);
  const std::vector<std::uint8_t> bytes = MsgFileBytes(header, body);
  DosNewFile file;
  int code = file.Create(dir, kNewMsgTag, DosCreateMode::kPrivate);
  if (code != 0) return static_cast<std::int16_t>(code);
  code = file.Write(bytes.data(), bytes.size());
  if (code != 0) return static_cast<std::int16_t>(code);
  for (int attempt = 0; attempt < kMsgClaimAttempts; ++attempt) {
    code = file.Link(dir + MsgFileName(number + attempt));
    if (code == kDosFileExists) continue;
    if (code != 0) return static_cast<std::int16_t>(code);
    number += attempt;
    return 0;
  }
  return static_cast<std::int16_t>(code);
}

std::string AddrText(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
  std::string text = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) text += "." + std::to_string(point);
  return text;
}

std::string HexLong(std::uint32_t value) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the right, lowest four bits first; the leading zeros stay, as in 0x1A2B giving
  // "00001A2B".
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

bool UnixTime(const DosDateTime& when, std::uint32_t& seconds) {
  // On any refusal `seconds` is left untouched. The month is tested before the day because
  // DaysInMonth needs a valid one.
  if (when.year < kFirstUnixYear || when.year > kLastUnixYear) return false;
  if (when.month < 1 || when.month > 12) return false;
  if (when.day < 1 || when.day > DaysInMonth(when.year, when.month)) return false;
  if (when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 || when.second < 0 ||
      when.second > 59) {
    return false;
  }
  std::uint32_t days = 0;
  for (int year = kFirstUnixYear; year < when.year; ++year) days += IsLeapYear(year) ? 366 : 365;
  for (int month = 1; month < when.month; ++month) days += static_cast<std::uint32_t>(DaysInMonth(when.year, month));
  days += static_cast<std::uint32_t>(when.day - 1);
  // Unsigned arithmetic is needed: the end of 2038 is past 2^31 seconds but well below 2^32. For
  // 1970-02-02 00:00:01, days is 31 + 1 = 32 and the result 32 * 86400 + 1 = 2764801.
  seconds = days * static_cast<std::uint32_t>(kSecondsPerDay) + static_cast<std::uint32_t>(SecondOfDay(when));
  return true;
}

void ResetMsgWriter() {
  // With 0 the next AddMsgId takes its serial from the clock again.
  MsgSerial = 0;
  ForceIntl = true;
}
