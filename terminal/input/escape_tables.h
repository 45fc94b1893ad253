// The escape-sequence tables: a tree of constant tables that the decoder walks one
// received character at a time after an ESC. Each entry applies in the key sets of
// its mask; the first applicable entry of a table wins.
#pragma once

#include "include/uefi/base.h"
#include "terminal/input/key_sets.h"

// Entries are four bytes and hold no pointers: a branch names its next table by
// where that table starts among the sequence tables (EscapeNextTable), so the image
// carries the tables without a relocation.
struct ESCAPE_ENTRY {
  UINT8 MatchChar;   // character matched; 0 ends the table
  UINT8 KeySetMask;  // key sets in which the entry applies
  UINT8 NextTable;   // a branch: start of the next table; 0 in a leaf
  UINT8 ScanCode;    // a leaf: the key's scan code; 0 in a branch
};
static_assert(sizeof(ESCAPE_ENTRY) == 4);

// A character that stands for another one when it arrives outside a sequence, in
// the key sets of its mask (DEL as backspace).
struct PLAIN_CHAR_ENTRY {
  UINT8 MatchChar;  // 0 ends the table
  UINT8 KeySetMask;
  UINT8 Char;  // the character reported instead
};

// The two roots after ESC, with their end entries: with the single-character keys
// (ESC h, ESC 1, ...) or without. The tables' source checks both sizes.
template <UINTN Size>
struct ESCAPE_TABLE {
  ESCAPE_ENTRY Entries[Size];
};
struct ESCAPE_ROOTS {
  ESCAPE_TABLE<4> Basic;
  ESCAPE_TABLE<22> Short;
};
extern const ESCAPE_ROOTS EscapeRoots;
inline constexpr const ESCAPE_ENTRY* EscapeRootBasic = EscapeRoots.Basic.Entries;
inline constexpr const ESCAPE_ENTRY* EscapeRootShort = EscapeRoots.Short.Entries;

// The table a branch leads to; null for a leaf.
const ESCAPE_ENTRY* EscapeNextTable(const ESCAPE_ENTRY* Entry);

extern const PLAIN_CHAR_ENTRY PlainCharTable[];
