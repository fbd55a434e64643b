// The PC keyboard's scan codes: an extended key reaches the program as
// kExtendedKeyPrefix followed by one of these.
#pragma once

#include <cstdint>

constexpr std::uint8_t kExtendedKeyPrefix = 0;

constexpr std::uint8_t kScanShiftTab = 0x0F;
// The first key of each letter row (Q, A, Z); the row's keys follow it.
constexpr std::uint8_t kScanQ = 0x10;
constexpr std::uint8_t kScanA = 0x1E;
constexpr std::uint8_t kScanZ = 0x2C;
// Alt-D: the D key's scan code.
constexpr std::uint8_t kScanAltD = 0x20;

constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF2 = 0x3C;
constexpr std::uint8_t kScanF3 = 0x3D;
constexpr std::uint8_t kScanF4 = 0x3E;
constexpr std::uint8_t kScanF5 = 0x3F;
constexpr std::uint8_t kScanF6 = 0x40;
constexpr std::uint8_t kScanF7 = 0x41;
constexpr std::uint8_t kScanF8 = 0x42;
constexpr std::uint8_t kScanF9 = 0x43;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanF11 = 0x85;
constexpr std::uint8_t kScanF12 = 0x86;

constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kScanIns = 0x52;
constexpr std::uint8_t kScanDel = 0x53;

// F1-F10 with Shift, Ctrl and Alt: each a run of ten from its first key.
constexpr std::uint8_t kScanShiftF1 = 0x54;
constexpr std::uint8_t kScanCtrlF1 = 0x5E;
constexpr std::uint8_t kScanAltF1 = 0x68;
constexpr std::uint8_t kScanShiftF11 = 0x87;
constexpr std::uint8_t kScanShiftF12 = 0x88;
constexpr std::uint8_t kScanCtrlF11 = 0x89;
constexpr std::uint8_t kScanCtrlF12 = 0x8A;
constexpr std::uint8_t kScanAltF11 = 0x8B;
constexpr std::uint8_t kScanAltF12 = 0x8C;

// The cursor and editing keys with Ctrl and with Alt (with Shift they stay
// themselves).
constexpr std::uint8_t kScanCtrlLeft = 0x73;
constexpr std::uint8_t kScanCtrlRight = 0x74;
constexpr std::uint8_t kScanCtrlEnd = 0x75;
constexpr std::uint8_t kScanCtrlPgDn = 0x76;
constexpr std::uint8_t kScanCtrlHome = 0x77;
constexpr std::uint8_t kScanCtrlPgUp = 0x84;
constexpr std::uint8_t kScanCtrlUp = 0x8D;
constexpr std::uint8_t kScanCtrlDown = 0x91;
constexpr std::uint8_t kScanCtrlIns = 0x92;
constexpr std::uint8_t kScanCtrlDel = 0x93;
constexpr std::uint8_t kScanAltHome = 0x97;
constexpr std::uint8_t kScanAltUp = 0x98;
constexpr std::uint8_t kScanAltPgUp = 0x99;
constexpr std::uint8_t kScanAltLeft = 0x9B;
constexpr std::uint8_t kScanAltRight = 0x9D;
constexpr std::uint8_t kScanAltEnd = 0x9F;
constexpr std::uint8_t kScanAltDown = 0xA0;
constexpr std::uint8_t kScanAltPgDn = 0xA1;
constexpr std::uint8_t kScanAltIns = 0xA2;
constexpr std::uint8_t kScanAltDel = 0xA3;
