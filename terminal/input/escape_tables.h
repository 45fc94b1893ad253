// The escape-sequence tables: a tree of constant tables that the decoder walks one
// received character at a time after an ESC. Each entry applies in the key sets of
// its mask; the first applicable entry of a table wins.
#pragma once

#include "include/uefi/base.h"

struct ESCAPE_ENTRY {
  CHAR16 MatchChar;                // 0 ends the table
  const ESCAPE_ENTRY* NextTable;   // table for the next character; null in a leaf
  UINT16 ScanCode;                 // in a leaf: the key's scan code
  CHAR16 UnicodeChar;              // in a leaf: the character reported with it
  UINT8 KeySetMask;                // key sets in which the entry applies
};

// Key-set bits 0x01 to 0x20; an entry with every bit applies in every key set.
inline constexpr UINT8 ALL_KEY_SETS = 0x3F;
// Scan code of the leaf that restarts the machine (ESC R ESC r ESC R).
inline constexpr UINT16 SCAN_SYSTEM_RESET = 0xFFFF;

// Roots after ESC: with the single-character keys (ESC h, ESC 1, ...) or without.
extern const ESCAPE_ENTRY EscapeRootShort[];
extern const ESCAPE_ENTRY EscapeRootBasic[];
