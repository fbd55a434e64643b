// STUB: replaced by the real implementation.
#include "netmail/msg_writer.h"
std::uint32_t MsgSerial = 0;
bool ForceIntl = true;
std::vector<std::uint8_t> MsgHeader::Encode() const { return std::vector<std::uint8_t>(kSize); }
std::string MsgText::Joined() const { std::string s; for (auto& p : pieces) s += p; return s; }
MsgTextPtr NewMsgText(std::string_view t) { auto b = std::make_unique<MsgText>(); b->pieces.emplace_back(t); return b; }
void AppendMsgText(MsgText& b, std::string_view t) { b.pieces.emplace_back(t); }
void FreeMsgText(MsgTextPtr& b) { b.reset(); }
void StartMessage(MsgHeader&, MsgTextPtr& b) { b = NewMsgText(""); }
void AddMsgId(const MsgHeader&, MsgText&) {}
void AddTearLine(MsgText&, std::string_view) {}
void AddOrigin(MsgText&, std::string_view, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}
std::int16_t HighestMsgNumber(std::string_view) { return -1; }
std::int16_t WriteMessage(std::string_view, int, const MsgHeader&, const MsgText&) { return 0; }
std::string AddrText(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) { return {}; }
std::string HexLong(std::uint32_t) { return "00000000"; }
bool UnixTime(const DosDateTime&, std::uint32_t&) { return false; }
