// Where a key sits on a US keyboard: its EFI_KEY position and its PS/2 scan code
// (set 1 make code), and how control characters map to Ctrl plus a letter.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/efi_key.h"

// Every field is a byte: the tables hold 95 printable characters, 27 control codes
// and 23 scan codes, and each of their values fits one.
struct KEY_POSITION {
  UINT8 EfiKey;  // an EFI_KEY value
  UINT8 Ps2ScanCode;
};

// Control codes 0x00 to 0x1A: the character reported and whether Ctrl was held.
struct CONTROL_KEY {
  UINT8 Code;
  UINT8 Char;
  BOOLEAN Ctrl;
};

struct SCAN_CODE_KEY {
  UINT8 ScanCode;  // 0 ends the table
  KEY_POSITION Position;
};
static_assert(sizeof(KEY_POSITION) == 2 && sizeof(CONTROL_KEY) == 3 && sizeof(SCAN_CODE_KEY) == 3);

inline constexpr CHAR16 FIRST_PRINTABLE_CHAR = 0x20;
inline constexpr CHAR16 LAST_PRINTABLE_CHAR = 0x7E;
inline constexpr CHAR16 LAST_CONTROL_KEY_CODE = 0x1A;

extern const CONTROL_KEY ControlKeyTable[LAST_CONTROL_KEY_CODE + 1];
// Indexed by character - 0x20, for the characters 0x20 to 0x7E.
extern const KEY_POSITION PrintableKeyTable[LAST_PRINTABLE_CHAR - FIRST_PRINTABLE_CHAR + 1];
// In scan-code order, SCAN_UP (1) to SCAN_ESC (0x17), then the row with scan code 0.
extern const SCAN_CODE_KEY ScanCodeKeyTable[24];

// The position of a key with a scan code, or null.
const KEY_POSITION* ScanCodeKeyPosition(UINT16 ScanCode);
// The position of the key that types Char (a printable character, backspace, tab or
// carriage return), or null.
const KEY_POSITION* CharKeyPosition(CHAR16 Char);
