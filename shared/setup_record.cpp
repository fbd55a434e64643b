#include "shared/setup_record.h"

std::array<std::uint8_t, SetupRecord::kSize> SetupRecord::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  FormDir.Store(bytes.data() + kFormDirOffset);
  NetmailDir.Store(bytes.data() + kNetmailDirOffset);
  AnsiDir.Store(bytes.data() + kAnsiDirOffset);
  AddrZone.Store(bytes.data() + kAddrZoneOffset);
  AddrNet.Store(bytes.data() + kAddrNetOffset);
  AddrNode.Store(bytes.data() + kAddrNodeOffset);
  return bytes;
}

SetupRecord SetupRecord::Decode(const std::uint8_t* bytes) {
  SetupRecord record;
  record.FormDir.Load(bytes + kFormDirOffset);
  record.NetmailDir.Load(bytes + kNetmailDirOffset);
  record.AnsiDir.Load(bytes + kAnsiDirOffset);
  record.AddrZone.Load(bytes + kAddrZoneOffset);
  record.AddrNet.Load(bytes + kAddrNetOffset);
  record.AddrNode.Load(bytes + kAddrNodeOffset);
  return record;
}
