// The configuration record that setvorn writes and vorn reads: 168 bytes,
// three directories and the three numbers of the BBS's FidoNet address, all
// counted strings stored as typed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos/pstr.h"

// The name setvorn writes in its current directory; vorn reads the same
// file (names are not case-sensitive) as kSetupFileNameDoor.
inline constexpr const char* kSetupFileName = "SetVorn.CFG";
inline constexpr const char* kSetupFileNameDoor = "setvorn.cfg";
// Names setvorn's temporary file beside it ("SetV0000.TMP") until the rename.
inline constexpr char kSetupTempTag[] = "SetV";

struct SetupRecord {
  static constexpr std::size_t kSize = 168;

  PStr<50> FormDir;
  PStr<50> NetmailDir;
  PStr<50> AnsiDir;
  PStr<4> AddrZone;
  PStr<4> AddrNet;
  PStr<4> AddrNode;

  // Record layout: (offset, size) of each field, in file order.
  static constexpr std::size_t kFormDirOffset = 0;
  static constexpr std::size_t kNetmailDirOffset = 51;
  static constexpr std::size_t kAnsiDirOffset = 102;
  static constexpr std::size_t kAddrZoneOffset = 153;
  static constexpr std::size_t kAddrNetOffset = 158;
  static constexpr std::size_t kAddrNodeOffset = 163;

  // Bytes after each text are zero in what Encode writes.
  std::array<std::uint8_t, kSize> Encode() const;
  static SetupRecord Decode(const std::uint8_t* bytes);
};
