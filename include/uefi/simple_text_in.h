// The simple text input protocol: keys as a scan code or a character.
#pragma once

#include "include/uefi/base.h"

// Drivers find this protocol by comparing all 16 bytes of the GUID, so a change in any field makes
// the lookup miss.
inline constexpr EFI_GUID gEfiSimpleTextInProtocolGuid = {
    0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// One keystroke. A key without a character has CHAR_NULL in UnicodeChar and its code in ScanCode;
// a printable key has SCAN_NULL there, so a reader has to look at both.
struct EFI_INPUT_KEY {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};
// The record crosses the binary interface by pointer, so its layout is fixed: a 4-byte CHAR16
// would move UnicodeChar to offset 4 and stop the build here.
static_assert(sizeof(EFI_INPUT_KEY) == 4);
static_assert(offsetof(EFI_INPUT_KEY, UnicodeChar) == 2);

// Scan codes of keys that have no character.
inline constexpr UINT16 SCAN_NULL = 0x00;
inline constexpr UINT16 SCAN_UP = 0x01;
inline constexpr UINT16 SCAN_DOWN = 0x02;
inline constexpr UINT16 SCAN_RIGHT = 0x03;
inline constexpr UINT16 SCAN_LEFT = 0x04;
inline constexpr UINT16 SCAN_HOME = 0x05;
inline constexpr UINT16 SCAN_END = 0x06;
inline constexpr UINT16 SCAN_INSERT = 0x07;
inline constexpr UINT16 SCAN_DELETE = 0x08;
inline constexpr UINT16 SCAN_PAGE_UP = 0x09;
inline constexpr UINT16 SCAN_PAGE_DOWN = 0x0A;
inline constexpr UINT16 SCAN_F1 = 0x0B;
inline constexpr UINT16 SCAN_F2 = 0x0C;
inline constexpr UINT16 SCAN_F3 = 0x0D;
inline constexpr UINT16 SCAN_F4 = 0x0E;
inline constexpr UINT16 SCAN_F5 = 0x0F;
inline constexpr UINT16 SCAN_F6 = 0x10;
inline constexpr UINT16 SCAN_F7 = 0x11;
inline constexpr UINT16 SCAN_F8 = 0x12;
inline constexpr UINT16 SCAN_F9 = 0x13;
inline constexpr UINT16 SCAN_F10 = 0x14;
inline constexpr UINT16 SCAN_F11 = 0x15;
inline constexpr UINT16 SCAN_F12 = 0x16;
inline constexpr UINT16 SCAN_ESC = 0x17;
inline constexpr UINT16 SCAN_PAUSE = 0x48;
// The codes are not contiguous: F12 is 0x16, but F13 starts again at 0x68, so F24 is 0x68 + 11 =
// 0x73.
inline constexpr UINT16 SCAN_F13 = 0x68;
inline constexpr UINT16 SCAN_F24 = 0x73;

// Control characters a key may carry.
inline constexpr CHAR16 CHAR_NULL = 0x0000;
inline constexpr CHAR16 CHAR_BACKSPACE = 0x0008;
inline constexpr CHAR16 CHAR_TAB = 0x0009;
inline constexpr CHAR16 CHAR_LINEFEED = 0x000A;
inline constexpr CHAR16 CHAR_CARRIAGE_RETURN = 0x000D;

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_STATUS(EFIAPI* Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  // Does not block: with no key pending it returns EFI_NOT_READY, so a caller that wants to sleep
  // waits on WaitForKey first.
  EFI_STATUS(EFIAPI* ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);
  EFI_EVENT WaitForKey;
};
// Callers index this table by offset; the numbers assume 8-byte pointers, three of them making
// 0x18.
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, ReadKeyStroke) == 0x08);
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, WaitForKey) == 0x10);
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 0x18);
