// The caller's EXITINFO.BBS record (2363 bytes), held as the bytes read so
// that it goes back to disk exactly as it was read. Fields are read through
// the layout table below, little-endian. ReadExitInfoRecord is the one
// reader of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ExitInfoRecord {
  static constexpr std::size_t kSize = 2363;
  std::array<std::uint8_t, kSize> bytes{};

  // Counted-string and number fields the door reads.
  std::string Text(std::size_t offset, std::size_t capacity) const;
  // The text with its control characters made spaces (PlainText), for
  // what goes into the form and the netmail; the record keeps its bytes.
  std::string PlainTextAt(std::size_t offset, std::size_t capacity) const;
  void SetText(std::size_t offset, std::size_t capacity, const std::string& text);
  std::uint16_t Word(std::size_t offset) const;
  std::int32_t Long(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint16_t value);
  void SetLong(std::size_t offset, std::int32_t value);
};

// The name the BBS leaves the file under, in the door's current directory.
inline constexpr char kExitInfoFileName[] = "exitinfo.bbs";

// Reads the first record of the EXITINFO.BBS file `name` into `record`
// (opened read/write, deny none, and closed again). A missing file ends the
// program with exit reason 5; a shorter or unreadable one with its I/O
// run-time error.
void ReadExitInfoRecord(std::string_view name, ExitInfoRecord& record);

// Offsets and capacities of the fields in use.
namespace exitinfo {
constexpr std::size_t kBaudRate = 0;       // 16-bit unsigned
constexpr std::size_t kTotalCalls = 2;     // 32-bit signed
constexpr std::size_t kName = 241;         // PStr[35]
constexpr std::size_t kLocation = 277;     // PStr[25]
constexpr std::size_t kOrganisation = 303; // PStr[50]
constexpr std::size_t kAddress1 = 354;     // PStr[50]
constexpr std::size_t kAddress2 = 405;     // PStr[50]
constexpr std::size_t kAddress3 = 456;     // PStr[50]
constexpr std::size_t kHandle = 507;       // PStr[35]
constexpr std::size_t kDataPhone = 628;    // PStr[15]
constexpr std::size_t kVoicePhone = 644;   // PStr[15]
constexpr std::size_t kLastTime = 660;     // PStr[5]
constexpr std::size_t kLastDate = 666;     // PStr[8]
constexpr std::size_t kAttribute = 675;    // 8 bits
constexpr std::size_t kAttribute2 = 676;   // 8 bits
constexpr std::size_t kFlags = 677;        // 4 bytes: A, B, C, D
constexpr std::size_t kCredit = 681;       // 32-bit signed
constexpr std::size_t kMsgsPosted = 689;   // 16-bit unsigned
constexpr std::size_t kSecurity = 691;     // 16-bit unsigned
constexpr std::size_t kLastRead = 693;     // 32-bit signed
constexpr std::size_t kNoCalls = 697;      // 32-bit signed
constexpr std::size_t kUploads = 701;      // 32-bit signed
constexpr std::size_t kDownloads = 705;    // 32-bit signed
constexpr std::size_t kUploadsK = 709;     // 32-bit signed
constexpr std::size_t kDownloadsK = 713;   // 32-bit signed
constexpr std::size_t kElapsed = 721;      // 16-bit signed
constexpr std::size_t kScreenLength = 723; // 16-bit unsigned
constexpr std::size_t kFirstDate = 1128;   // PStr[8]
constexpr std::size_t kBirthDate = 1137;   // PStr[8]
constexpr std::size_t kSubDate = 1146;     // PStr[8]
constexpr std::size_t kDateFormat = 1157;  // 8 bits
constexpr std::size_t kNumberPages = 1303; // 16-bit unsigned

constexpr std::size_t kNameCapacity = 35;
constexpr std::size_t kLocationCapacity = 25;
constexpr std::size_t kAddressCapacity = 50;
constexpr std::size_t kHandleCapacity = 35;
constexpr std::size_t kPhoneCapacity = 15;
constexpr std::size_t kLastTimeCapacity = 5;
constexpr std::size_t kDateCapacity = 8;
}  // namespace exitinfo
