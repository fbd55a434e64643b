// FidoNet FTS-0001 stored messages (*.MSG): the 190-byte header, a body of
// text pieces with its control lines (INTL, FMPT, TOPT, MSGID), tear and
// origin lines, the next free message number and the file writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/clock.h"
#include "platform/dos/pstr.h"

// Names the steps of writing a new message and its temporary name, if any.
inline constexpr char kNewMsgTag[] = "Mail";

struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

struct MsgHeader {
  static constexpr std::size_t kSize = 190;
  PStr<35> FromName;
  PStr<35> ToName;
  PStr<71> Subject;
  PStr<19> DateTime;
  std::uint16_t TimesRead = 0;
  std::uint16_t DestNode = 0;
  std::uint16_t OrigNode = 0;
  std::uint16_t Cost = 0;
  std::uint16_t OrigNet = 0;
  std::uint16_t DestNet = 0;
  std::uint16_t DestZone = 0;
  std::uint16_t OrigZone = 0;
  std::uint16_t DestPoint = 0;
  std::uint16_t OrigPoint = 0;
  std::uint16_t ReplyTo = 0;
  std::uint16_t Attribute = 0;
  std::uint16_t NextReply = 0;

  // The file form: each text field its characters and a zero byte.
  std::vector<std::uint8_t> Encode() const;
};

// FTS-0001 attribute bits.
namespace msgattr {
constexpr std::uint16_t kPrivate = 0x0001;
constexpr std::uint16_t kCrash = 0x0002;
constexpr std::uint16_t kSent = 0x0008;
constexpr std::uint16_t kKillSent = 0x0080;
constexpr std::uint16_t kLocal = 0x0100;
}  // namespace msgattr

// The body: pieces of at most 255 characters; their joints carry no meaning.
struct MsgText {
  static constexpr std::size_t kPieceCapacity = 255;
  std::vector<std::string> pieces;
  std::string Joined() const;
};
using MsgTextPtr = std::unique_ptr<MsgText>;

extern std::uint32_t MsgSerial;
extern bool ForceIntl;

// A body holding the text (in pieces of at most 255 characters).
MsgTextPtr NewMsgText(std::string_view text);
// Fills the last piece up to 255 characters, then adds new pieces.
void AppendMsgText(MsgText& body, std::string_view text);
// Appends the text and its line end, a CR alone (FTS-0001).
void AppendMsgLine(MsgText& body, std::string_view line);
void FreeMsgText(MsgTextPtr& body);
void StartMessage(MsgHeader& header, MsgTextPtr& body);
void AddMsgId(const MsgHeader& header, MsgText& body);
void AddTearLine(MsgText& body, std::string_view text);
void AddOrigin(MsgText& body, std::string_view text, std::uint16_t zone, std::uint16_t net,
               std::uint16_t node, std::uint16_t point);
std::int16_t HighestMsgNumber(std::string_view directory);
// Writes the message as N.msg (lower case, as tossers on this host expect),
// replacing a file of that name: 0 = written, otherwise the DOS error code of
// the create (nothing written). A failure after the create is a run-time error.
std::int16_t WriteMessage(std::string_view directory, int number, const MsgHeader& header, const MsgText& body);
// Writes the message under a number of its own for lines sharing one netmail
// directory: the whole file is written first, without a name, then named
// starting at `number`, never replacing a file, taking the next number when
// another writer got there first (DOS error 80), at most kMsgClaimAttempts
// times. Returns 0 with `number` set to the number used, or the DOS error
// code of the create, the writing (a full disk) or the naming; a message
// that fails leaves nothing behind.
// The file is readable by the owner and the group only (0660 before the umask).
constexpr int kMsgClaimAttempts = 100;
std::int16_t WriteNewMessage(std::string_view directory, int& number, const MsgHeader& header, const MsgText& body);
// The file name of message `number`: decimal, lower-case extension.
std::string MsgFileName(int number);
std::string AddrText(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point);
std::string HexLong(std::uint32_t value);
// Seconds since 1970-01-01 00:00:00 of a local date and time, no time-zone
// correction; false for a date outside 1970-2038 or an impossible one.
bool UnixTime(const DosDateTime& when, std::uint32_t& seconds);
// Puts the writer state back to its start values (MsgSerial 0, ForceIntl on).
void ResetMsgWriter();
